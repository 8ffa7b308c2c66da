#include "Editor.h"

#include "AbsolutePath.h"
#include "ColorValue.h"
#include "ErrorReport.h"
#include "NativePath.h"
#include "Utf8Sequence.h"
#include "Utf8Text.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

// Scintilla's interface for building a document apart from any view
// (SCI_CREATELOADER). QScintilla does not install its header. The name is
// the library's own (a global ILoader) and it stays outside the anonymous
// namespace: the object comes from the library, and any other name would
// make every call through it a call on a type the object does not have.
class ILoader
{
public:
    virtual int Release() = 0;
    virtual int AddData(const char *data, std::ptrdiff_t length) = 0;
    virtual void *ConvertToDocument() = 0;

protected:
    ~ILoader() = default;
};

namespace {

// Scintilla keeps positions and line starts in 32 bits unless a document is
// made for large text, which it cannot become later. Such a document takes
// four bytes more for each line, and more again for each line's display data
// with word wrap on (a 100 MB file took 5% more memory with word wrap off,
// 13% with it on), so only a text of 1 GiB or more gets one: a smaller text
// would have to grow by more than 1 GiB to pass 2 GiB.
constexpr qint64 LargeTextFrom = qint64(1) << 30;

// Documents keep no style bytes: plain text needs none, and they would double
// the memory the text takes.
int documentOptionsFor(qint64 bytes)
{
    return QsciScintillaBase::SC_DOCUMENTOPTION_STYLES_NONE |
           (bytes >= LargeTextFrom ? QsciScintillaBase::SC_DOCUMENTOPTION_TEXT_LARGE : 0);
}

int eolModeOf(LineBreakStyle style)
{
    switch (style) {
    case LineBreakStyle::Lf:
        return QsciScintillaBase::SC_EOL_LF;
    case LineBreakStyle::Cr:
        return QsciScintillaBase::SC_EOL_CR;
    case LineBreakStyle::CrLf:
        break;
    }
    return QsciScintillaBase::SC_EOL_CRLF;
}

// QScintilla's widget with two of its ways changed: Ctrl+End, and the text it hands to the
// clipboard.
class TextArea : public QsciScintilla
{
public:
    using QsciScintilla::QsciScintilla;

protected:
    // Ctrl+End (and Ctrl+Shift+End) go to the end of the text the way a selection set by the
    // program does. QScintilla's own command first wraps every line before the end, which in
    // a large document still being wrapped in the background freezes the window for a minute.
    void keyPressEvent(QKeyEvent *event) override
    {
        const Qt::KeyboardModifiers modifiers =
            event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
        if (event->key() != Qt::Key_End || modifiers != Qt::ControlModifier) {
            QsciScintilla::keyPressEvent(event);
            return;
        }
        const long end = SendScintilla(SCI_GETLENGTH);
        if (event->modifiers() & Qt::ShiftModifier)
            SendScintilla(SCI_SETCURRENTPOS, static_cast<unsigned long>(end));
        else
            SendScintilla(SCI_SETEMPTYSELECTION, static_cast<unsigned long>(end));
        SendScintilla(SCI_SCROLLCARET);
        SendScintilla(SCI_CHOOSECARETX);
        event->accept();
    }

    // QScintilla builds the text of a copied or dragged selection with QString::fromUtf8, which
    // drops a U+FEFF at the start of the selection: the character would be gone from the paste.
    QMimeData *toMimeData(const QByteArray &text, bool rectangular) const override
    {
        QMimeData *data = QsciScintilla::toMimeData(text, rectangular);
        data->setText(utf8ToText(text));
        return data;
    }
};

} // namespace

Editor::Editor(QWidget *parent)
    : QWidget(parent), m_sci(new TextArea(this)), m_textColor(ColorValue::Black),
      m_backgroundColor(ColorValue::SystemWindow)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_sci);
    setFocusProxy(m_sci);

    setUpDocument();
    send(QsciScintillaBase::SCI_SETEOLMODE, QsciScintillaBase::SC_EOL_CRLF);
    // A plain-text editor: no margins.
    for (int margin = 0; margin < 5; ++margin)
        send(QsciScintillaBase::SCI_SETMARGINWIDTHN, margin, 0);
    send(QsciScintillaBase::SCI_SETHSCROLLBAR, 1);
    send(QsciScintillaBase::SCI_SETSCROLLWIDTHTRACKING, 1);
    send(QsciScintillaBase::SCI_SETSCROLLWIDTH, 1);
    // Keeping the layout of every line (the default) costs gigabytes on large
    // wrapped files; the visible page is enough.
    send(QsciScintillaBase::SCI_SETLAYOUTCACHE, QsciScintillaBase::SC_CACHE_PAGE);
    // No annotations are ever shown. While they may be, every change has the
    // lines it touches laid out and wrapped once more on the spot to find the
    // annotations' place: after each key, a second pass over a line of
    // megabytes with word wrap on.
    send(QsciScintillaBase::SCI_ANNOTATIONSETVISIBLE, QsciScintillaBase::ANNOTATION_HIDDEN);
    m_font = QFont(QStringLiteral("Courier New"), 10);
    applyStyle();

    releaseProgramShortcuts();
    m_sci->installEventFilter(this);
    m_sci->viewport()->installEventFilter(this);
    connect(m_sci, &QsciScintilla::textChanged, this, &Editor::textChanged);
    connect(m_sci, &QsciScintilla::modificationChanged, this, &Editor::modificationChanged);
    connect(m_sci, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int updated) {
        if (updated & QsciScintillaBase::SC_UPDATE_SELECTION)
            emit selectionChanged();
        // A caret move beyond the lines wrapped so far wraps only the page
        // around it; the lines before it count one display line each until
        // background wrapping reaches them and moves the view's top line.
        else if ((updated & QsciScintillaBase::SC_UPDATE_V_SCROLL) && m_wordWrap) {
            // A view moved away and back to measure (see ViewNear) changed
            // nothing: told as a change, the caret's line would be measured
            // again, moving the view once more.
            if (m_viewMovedToMeasure)
                m_viewMovedToMeasure = false;
            else
                emit displayLinesChanged();
        }
        if (updated & QsciScintillaBase::SC_UPDATE_SELECTION)
            moveGapTowardsCaret();
    });
    // The refusal comes while the editing component is still at work on the
    // edit; the message waits until it is done, and an edit refused again
    // meanwhile (a key held down) adds no second one.
    connect(m_sci, &QsciScintillaBase::SCN_LINETOOLONG, this, [this] {
        if (m_lineTooLongPending)
            return;
        m_lineTooLongPending = true;
        QTimer::singleShot(0, this, &Editor::reportLineTooLong);
    });
    m_gapStep.setSingleShot(true);
    m_gapStep.setInterval(0);
    connect(&m_gapStep, &QTimer::timeout, this, &Editor::moveGapTowardsCaret);
}

Editor::~Editor() = default;

namespace {

// Our QScintilla's SCI_SETLINELENGTHLIMIT(bytes): the document refuses an
// insertion or a deletion that would leave a line of `bytes` or more, longer
// than the line it changes, and tells so with SCN_LINETOOLONG.
constexpr unsigned int SetLineLengthLimit = 2990;

} // namespace

void Editor::setUpDocument()
{
    // The code page, the tab setting (typed tabs go into the text) and the
    // line length limit belong to the document, not the view.
    send(QsciScintillaBase::SCI_SETCODEPAGE, QsciScintillaBase::SC_CP_UTF8);
    send(QsciScintillaBase::SCI_SETUSETABS, 1);
    send(SetLineLengthLimit, static_cast<unsigned long>(m_lineLengthLimit));
}

void Editor::setLineLengthLimit(qint64 bytes)
{
    m_lineLengthLimit = bytes;
    send(SetLineLengthLimit, static_cast<unsigned long>(m_lineLengthLimit));
}

void Editor::reportLineTooLong()
{
    m_lineTooLongPending = false;
    showErrorReport(window(),
                    QStringLiteral("The change would make a line of %1 bytes or more, more than "
                                   "the editor can lay out, so the text is left as it was")
                        .arg(m_lineLengthLimit));
}

namespace {

// Our QScintilla's SCI_MOVEGAPTOWARDS(position, step): the buffer's gap moves
// at most `step` bytes towards `position`, and the gap's new place comes back.
constexpr unsigned int MoveGapTowards = 2999;
// A gap this near the caret is moved by the key itself, in under a millisecond.
constexpr long GapNearEnough = 4L << 20;
// The gap moves in steps of this many bytes (about 2 ms of copying each)
// for at most GapTurnMs of every turn of the event loop: a key that comes
// meanwhile waits at most that long, and a gigabyte is gone in a few turns
// even while word wrap works in the same loop.
constexpr long GapStep = 16L << 20;
constexpr qint64 GapTurnMs = 12;

} // namespace

void Editor::moveGapTowardsCaret()
{
    // The text lies in one buffer with a gap at the place of the last change,
    // and a change elsewhere first moves everything in between. After a file
    // of a gigabyte opens, the gap is at its end, and the first key typed at
    // its start (or at its end after the gap went to the start) moved the
    // whole text while the key waited: well over 100 ms. The gap follows the
    // caret instead, a step per turn of the event loop, while the user has
    // not typed yet; a key that comes first moves the rest of the way.
    const long caret = send(QsciScintillaBase::SCI_GETCURRENTPOS);
    long gap = send(QsciScintillaBase::SCI_GETGAPPOSITION);
    QElapsedTimer turn;
    turn.start();
    while (std::abs(caret - gap) > GapNearEnough) {
        const long moved = send(MoveGapTowards, static_cast<unsigned long>(caret), GapStep);
        // A QScintilla without the message answers 0 and moves nothing.
        if (moved == gap)
            return;
        gap = moved;
        if (turn.elapsed() >= GapTurnMs) {
            m_gapStep.start();
            return;
        }
    }
}

long Editor::send(unsigned int message, unsigned long wParam, long lParam) const
{
    return m_sci->SendScintilla(message, wParam, lParam);
}

QWidget *Editor::inputWidget() const
{
    return m_sci;
}

void Editor::appendBytes(std::string_view bytes)
{
    if (!bytes.empty())
        m_sci->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, uintptr_t(bytes.size()),
                             bytes.data());
}

void Editor::ReleaseLoader::operator()(ILoader *loader) const
{
    loader->Release();
}

void Editor::beginLoad(qint64 bytes)
{
    // The document keeps no style bytes (plain text needs none), which
    // halves its memory, and gets some room to grow so the first typed
    // character does not move the whole text.
    m_loader.reset();
    m_loader.reset(reinterpret_cast<ILoader *>(m_sci->SendScintilla(
        QsciScintillaBase::SCI_CREATELOADER, static_cast<unsigned long>(bytes + bytes / 64 + 4096),
        long(documentOptionsFor(bytes)))));
    if (!m_loader)
        throw std::bad_alloc();
}

void Editor::appendLoad(std::string_view utf8)
{
    if (!m_loader)
        throw std::logic_error("appendLoad without beginLoad");
    if (!utf8.empty() && m_loader->AddData(utf8.data(), std::ptrdiff_t(utf8.size())) != 0)
        throw std::bad_alloc();
}

void Editor::abandonLoad()
{
    m_loader.reset();
}

bool Editor::finishLoad(LineBreakStyle lineBreaks, bool mixedLineBreaks)
{
    if (!m_loader)
        throw std::logic_error("finishLoad without beginLoad");
    // Screen readers are given character offsets, which the accessibility layer finds from
    // the document's index of the character each line starts with. The new document gets
    // the index while it is being opened, not on the first key after it (counting a
    // gigabyte of text takes a second).
    const long characterIndex =
        m_sci->SendScintilla(QsciScintillaBase::SCI_GETLINECHARACTERINDEX) |
        (QAccessible::isActive() ? QsciScintillaBase::SC_LINECHARACTERINDEX_UTF32 : 0);
    void *document = m_loader.release()->ConvertToDocument();
    // The old document is kept, with the caret and the view in it, until the
    // new one is known to hold no line too long to lay out (see LongestLine).
    // Nothing is drawn before the event loop runs again, so such a line is
    // never laid out.
    const ViewPlace place = viewPlace();
    void *previous =
        reinterpret_cast<void *>(m_sci->SendScintilla(QsciScintillaBase::SCI_GETDOCPOINTER));
    m_sci->SendScintilla(QsciScintillaBase::SCI_ADDREFDOCUMENT, 0UL, previous);
    m_sci->SendScintilla(QsciScintillaBase::SCI_SETDOCPOINTER, 0UL, document);
    m_sci->SendScintilla(QsciScintillaBase::SCI_RELEASEDOCUMENT, 0UL, document);
    if (hasLineOf(LongestLine)) {
        m_sci->SendScintilla(QsciScintillaBase::SCI_SETDOCPOINTER, 0UL, previous);
        m_sci->SendScintilla(QsciScintillaBase::SCI_RELEASEDOCUMENT, 0UL, previous);
        restoreViewPlace(place);
        return false;
    }
    m_sci->SendScintilla(QsciScintillaBase::SCI_RELEASEDOCUMENT, 0UL, previous);
    if (characterIndex != QsciScintillaBase::SC_LINECHARACTERINDEX_NONE)
        m_sci->SendScintilla(QsciScintillaBase::SCI_ALLOCATELINECHARACTERINDEX,
                             static_cast<unsigned long>(characterIndex));
    setUpDocument();
    m_mixedLineBreaks = mixedLineBreaks;
    finishLoading(lineBreaks);
    return true;
}

bool Editor::finishReload(LineBreakStyle lineBreaks, bool mixedLineBreaks)
{
    const ViewPlace place = viewPlace();
    if (!finishLoad(lineBreaks, mixedLineBreaks))
        return false;
    restoreViewPlace(place);
    emit textChanged();
    return true;
}

Editor::ViewPlace Editor::viewPlace() const
{
    return {send(QsciScintillaBase::SCI_GETCURRENTPOS),
            send(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE),
            send(QsciScintillaBase::SCI_GETXOFFSET)};
}

void Editor::restoreViewPlace(const ViewPlace &place)
{
    // The same byte offset, or the end of a shorter text; the view starts at
    // the same line, so text above that did not change stays where it was.
    send(QsciScintillaBase::SCI_SETEMPTYSELECTION, std::min(place.caret, length()));
    send(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, place.firstLine);
    send(QsciScintillaBase::SCI_SETXOFFSET, place.xOffset);
}

void Editor::replaceTextAsSaved(std::string_view utf8, LineBreakStyle lineBreaks,
                                bool mixedLineBreaks)
{
    const ViewPlace place = viewPlace();
    replaceAllText(utf8);
    m_lineBreaks = lineBreaks;
    m_mixedLineBreaks = mixedLineBreaks;
    send(QsciScintillaBase::SCI_SETEOLMODE, eolModeOf(m_lineBreaks));
    send(QsciScintillaBase::SCI_SETSAVEPOINT);
    m_markedModified = false;
    restoreViewPlace(place);
    emit textChanged();
    emit lineBreaksChanged();
}

void Editor::loadRecoveredText(std::string_view utf8, LineBreakStyle lineBreaks)
{
    makeRoomFor(qint64(utf8.size()));
    send(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0);
    send(QsciScintillaBase::SCI_CLEARALL);
    appendBytes(utf8);
    m_mixedLineBreaks = false;
    finishLoading(lineBreaks);
    markModified();
}

void Editor::makeRoomFor(qint64 bytes)
{
    const int options = documentOptionsFor(bytes);
    if (!(options & QsciScintillaBase::SC_DOCUMENTOPTION_TEXT_LARGE) ||
        (send(QsciScintillaBase::SCI_GETDOCUMENTOPTIONS) &
         QsciScintillaBase::SC_DOCUMENTOPTION_TEXT_LARGE))
        return;
    // The text is about to be replaced, so an empty document made for large
    // text takes the place of this one, with its line-break mode and the
    // index a screen reader uses.
    const long characterIndex = send(QsciScintillaBase::SCI_GETLINECHARACTERINDEX);
    const long eolMode = send(QsciScintillaBase::SCI_GETEOLMODE);
    void *document = reinterpret_cast<void *>(
        m_sci->SendScintilla(QsciScintillaBase::SCI_CREATEDOCUMENT, 0UL, long(options)));
    m_sci->SendScintilla(QsciScintillaBase::SCI_SETDOCPOINTER, 0UL, document);
    m_sci->SendScintilla(QsciScintillaBase::SCI_RELEASEDOCUMENT, 0UL, document);
    if (characterIndex != QsciScintillaBase::SC_LINECHARACTERINDEX_NONE)
        send(QsciScintillaBase::SCI_ALLOCATELINECHARACTERINDEX,
             static_cast<unsigned long>(characterIndex));
    setUpDocument();
    send(QsciScintillaBase::SCI_SETEOLMODE, static_cast<unsigned long>(eolMode));
}

void Editor::clearText()
{
    send(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0);
    send(QsciScintillaBase::SCI_CLEARALL);
    m_mixedLineBreaks = false;
    finishLoading(LineBreakStyle::CrLf);
}

void Editor::finishLoading(LineBreakStyle lineBreaks)
{
    m_lineBreaks = lineBreaks;
    send(QsciScintillaBase::SCI_SETEOLMODE, eolModeOf(lineBreaks));
    send(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 1);
    send(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    send(QsciScintillaBase::SCI_SETSAVEPOINT);
    m_markedModified = false;
    // The caret goes to the start without being scrolled into view: scrolling measures the
    // caret's whole line, which for a line of many megabytes takes seconds, and the document
    // is laid out again anyway once its font is set and it is first painted.
    send(QsciScintillaBase::SCI_SETEMPTYSELECTION, 0);
    send(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, 0);
    send(QsciScintillaBase::SCI_SETXOFFSET, 0);
    moveGapTowardsCaret();
    emit lineBreaksChanged();
}

void Editor::convertLineBreaks(LineBreakStyle style)
{
    static const std::string_view breaks[] = {"\r\n", "\n", "\r"};
    const std::string_view wanted = breaks[int(style)];
    const std::string_view text = utf8();
    std::string converted;
    converted.reserve(text.size() + text.size() / 16);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t found = text.find_first_of("\r\n", at);
        if (found == std::string_view::npos) {
            converted.append(text.substr(at));
            break;
        }
        converted.append(text.substr(at, found - at)).append(wanted);
        at = found + (text.compare(found, 2, "\r\n") == 0 ? 2 : 1);
    }
    if (converted != text) {
        const qint64 caret = send(QsciScintillaBase::SCI_GETCURRENTPOS);
        replaceAllText(converted);
        send(QsciScintillaBase::SCI_GOTOPOS, std::min<qint64>(caret, length()));
    }
    m_lineBreaks = style;
    m_mixedLineBreaks = false;
    send(QsciScintillaBase::SCI_SETEOLMODE, eolModeOf(style));
    emit lineBreaksChanged();
}

QString Editor::text() const
{
    const std::string_view bytes = utf8();
    return utf8ToText(bytes);
}

std::string_view Editor::utf8() const
{
    const auto *data = static_cast<const char *>(
        m_sci->SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    return data ? std::string_view(data, size_t(length())) : std::string_view();
}

std::string_view Editor::textPiece(qint64 from, qint64 most) const
{
    const qint64 size = length();
    if (from < 0 || from >= size || most <= 0)
        return {};
    const qint64 gap = std::clamp<qint64>(send(QsciScintillaBase::SCI_GETGAPPOSITION), 0, size);
    qint64 end = std::min(size, from + most);
    if (from < gap)
        end = std::min(end, gap);
    // Within one side of the gap, so asking for it moves nothing.
    const auto *data = reinterpret_cast<const char *>(
        send(QsciScintillaBase::SCI_GETRANGEPOINTER, from, long(end - from)));
    return data ? std::string_view(data, size_t(end - from)) : std::string_view();
}

qint64 Editor::length() const
{
    return send(QsciScintillaBase::SCI_GETLENGTH);
}

void Editor::setText(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    makeRoomFor(bytes.size());
    send(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0);
    send(QsciScintillaBase::SCI_CLEARALL);
    appendBytes(std::string_view(bytes.constData(), size_t(bytes.size())));
    send(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 1);
    send(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    send(QsciScintillaBase::SCI_GOTOPOS, 0);
}

bool Editor::isModified() const
{
    return m_markedModified || send(QsciScintillaBase::SCI_GETMODIFY) != 0;
}

void Editor::setModified(bool modified)
{
    if (!modified) {
        m_markedModified = false;
        send(QsciScintillaBase::SCI_SETSAVEPOINT);
    }
}

void Editor::markModified()
{
    m_markedModified = true;
}

void Editor::setDocumentFont(const QFont &font)
{
    m_font = font;
    applyStyle();
}

void Editor::setTextColorValue(int value)
{
    m_textColor = value;
    applyStyle();
}

void Editor::setBackgroundColorValue(int value)
{
    m_backgroundColor = value;
    applyStyle();
}

void Editor::applyStyle()
{
    const unsigned long style = QsciScintillaBase::STYLE_DEFAULT;
    const QByteArray family = m_font.family().toUtf8();
    m_sci->SendScintilla(QsciScintillaBase::SCI_STYLESETFONT, style, family.constData());
    const double points = m_font.pointSizeF() > 0 ? m_font.pointSizeF() : 10.0;
    send(QsciScintillaBase::SCI_STYLESETSIZEFRACTIONAL, style, long(points * 100));
    send(QsciScintillaBase::SCI_STYLESETBOLD, style, m_font.bold());
    send(QsciScintillaBase::SCI_STYLESETITALIC, style, m_font.italic());
    const QColor fore = ColorValue::toColor(m_textColor);
    const QColor back = ColorValue::toColor(m_backgroundColor);
    m_sci->SendScintilla(QsciScintillaBase::SCI_STYLESETFORE, style, fore);
    m_sci->SendScintilla(QsciScintillaBase::SCI_STYLESETBACK, style, back);
    send(QsciScintillaBase::SCI_STYLECLEARALL);
    // The caret in the text colour stays visible on any background.
    m_sci->SendScintilla(QsciScintillaBase::SCI_SETCARETFORE, fore);
}

void Editor::setWordWrap(bool on)
{
    m_wordWrap = on;
    if (isVisible())
        applyWordWrap();
    else
        m_wrapApplied = false;
}

void Editor::applyWordWrap()
{
    send(QsciScintillaBase::SCI_SETWRAPMODE,
         m_wordWrap ? QsciScintillaBase::SC_WRAP_WORD : QsciScintillaBase::SC_WRAP_NONE);
    m_wrapApplied = true;
}

void Editor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_wrapApplied) {
        QTimer::singleShot(0, this, [this] {
            if (!m_wrapApplied)
                applyWordWrap();
        });
    }
}

bool Editor::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        if (watched == m_sci)
            emit focusEntered();
        break;
    case QEvent::KeyRelease:
        if (watched == m_sci)
            emit keyReleased();
        break;
    case QEvent::MouseButtonPress:
        if (watched == m_sci->viewport())
            emit mousePressed();
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        if (watched == m_sci->viewport() || watched == m_sci) {
            auto *drop = static_cast<QDropEvent *>(event);
            const QStringList files = droppedFiles(drop->mimeData());
            if (files.isEmpty())
                break; // text: QScintilla inserts it
            drop->acceptProposedAction();
            if (event->type() == QEvent::Drop)
                emit filesDropped(files);
            return true;
        }
        break;
    case QEvent::ContextMenu:
        // The program's own context menu replaces QScintilla's.
        emit contextMenuRequested(static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

QStringList Editor::droppedFiles(const QMimeData *data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    const QList<QUrl> urls = data->urls();
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            return {};
        // The link's path is percent-encoded bytes; QUrl::toLocalFile would
        // decode them as UTF-8 and lose a name that is not.
        const QString local = url.host().isEmpty() ? pathFromNative(QByteArray::fromPercentEncoding(
                                                         url.path(QUrl::FullyEncoded).toLatin1()))
                                                   : url.toLocalFile();
        const QString path = absoluteFilePath(local);
        if (!path.isEmpty())
            files << path;
    }
    return files;
}

void Editor::releaseKeys(const QList<QKeySequence> &keys)
{
    QList<int> combined;
    for (const QKeySequence &key : keys) {
        if (key.count() == 1)
            combined.append(key[0].toCombined());
    }
    const QList<QsciCommand *> &commands = m_sci->standardCommands()->commands();
    for (QsciCommand *command : commands) {
        if (command->key() != 0 && combined.contains(command->key()))
            command->setKey(0);
        if (command->alternateKey() != 0 && combined.contains(command->alternateKey()))
            command->setAlternateKey(0);
    }
}

void Editor::releaseProgramShortcuts()
{
    // The clipboard and undo keys belong to the main window's Edit menu, which
    // decides first whether the command may run; QScintilla must not take
    // them for itself. Their alternative keys (Shift+Del, Ctrl+Ins, ...) go
    // the same way, so there is one path into each command.
    const QList<QsciCommand::Command> menuCommands = {QsciCommand::Undo, QsciCommand::SelectionCut,
                                                      QsciCommand::SelectionCopy,
                                                      QsciCommand::Paste, QsciCommand::SelectAll};
    QsciCommandSet *commands = m_sci->standardCommands();
    for (QsciCommand::Command id : menuCommands) {
        if (QsciCommand *command = commands->find(id)) {
            command->setKey(0);
            command->setAlternateKey(0);
        }
    }
}

qint64 Editor::selectionStart() const
{
    return send(QsciScintillaBase::SCI_GETSELECTIONSTART);
}

qint64 Editor::selectionLength() const
{
    return send(QsciScintillaBase::SCI_GETSELECTIONEND) - selectionStart();
}

void Editor::setSelection(qint64 start, qint64 length)
{
    const qint64 end = this->length();
    if (start < 0 || start > end)
        start = end;
    const qint64 stop = qBound(start, start + qMax<qint64>(length, 0), end);
    send(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(start), long(stop));
}

QString Editor::selectedText() const
{
    const qint64 start = selectionStart();
    return utf8ToText(utf8().substr(size_t(start), size_t(selectionLength())));
}

void Editor::replaceSelection(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    send(QsciScintillaBase::SCI_BEGINUNDOACTION);
    send(QsciScintillaBase::SCI_TARGETFROMSELECTION);
    m_sci->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, uintptr_t(bytes.size()),
                         bytes.constData());
    const long end = send(QsciScintillaBase::SCI_GETTARGETEND);
    send(QsciScintillaBase::SCI_ENDUNDOACTION);
    send(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(end));
}

namespace {

AppError lineTooLong(qint64 bytes)
{
    return AppError(QStringLiteral("The new text would have a line of %1 bytes or more, more "
                                   "than the editor can lay out, so the text is left as it was")
                        .arg(bytes));
}

// Whether a text handed over in pieces, in order, holds a line of `bytes`
// bytes or more (as Editor::holdsLineOf, with the lines that run across
// pieces counted whole).
class LineLengthCheck
{
public:
    explicit LineLengthCheck(qint64 bytes) : m_bytes(bytes) {}

    void add(std::string_view piece)
    {
        if (m_found || piece.empty())
            return;
        const std::size_t first = piece.find_first_of("\r\n");
        if (first == std::string_view::npos) {
            m_line += qint64(piece.size());
            m_found = m_line >= m_bytes;
            return;
        }
        const std::size_t last = piece.find_last_of("\r\n");
        m_found = m_line + qint64(first) >= m_bytes ||
                  Editor::holdsLineOf(piece.substr(first + 1, last - first), m_bytes);
        m_line = qint64(piece.size() - last - 1);
        m_found = m_found || m_line >= m_bytes;
    }

    bool found() const { return m_found; }

private:
    qint64 m_bytes;
    qint64 m_line = 0; // bytes since the last line break
    bool m_found = false;
};

// The last three bytes of `tail` followed by `piece`.
std::string lastBytesAfter(std::string tail, std::string_view piece)
{
    if (piece.size() >= 3)
        return std::string(piece.substr(piece.size() - 3));
    tail.append(piece);
    return tail.size() > 3 ? tail.substr(tail.size() - 3) : tail;
}

} // namespace

void Editor::replaceAllText(std::string_view utf8)
{
    if (holdsLineOf(utf8, LongestLine))
        throw lineTooLong(LongestLine);
    send(QsciScintillaBase::SCI_BEGINUNDOACTION);
    send(QsciScintillaBase::SCI_SETTARGETRANGE, 0, long(length()));
    m_sci->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, uintptr_t(utf8.size()), utf8.data());
    send(QsciScintillaBase::SCI_ENDUNDOACTION);
}

Editor::Stretches Editor::replaceInStretches(qint64 from, const StretchProducer &next,
                                             qint64 newLength)
{
    const qint64 longestLine = m_lineLengthLimit;
    const qint64 size = length();
    from = qBound<qint64>(0, from, size);
    // The text from `at` to the end in one piece: the buffer's gap goes to
    // `at` if it lies after it, and once a stretch is replaced it stands just
    // there, so going on from the new text moves nothing.
    const auto restFrom = [this](qint64 at) {
        const qint64 bytes = length() - at;
        const auto *data = reinterpret_cast<const char *>(send(
            QsciScintillaBase::SCI_GETRANGEPOINTER, static_cast<unsigned long>(at), long(bytes)));
        return std::string_view(data, size_t(bytes));
    };
    // Copied, as reading them may move the gap before the rest is read.
    const auto bytesBefore = [this](qint64 at) {
        const qint64 bytes = qMin<qint64>(at, 3);
        const auto *data = reinterpret_cast<const char *>(
            send(QsciScintillaBase::SCI_GETRANGEPOINTER, static_cast<unsigned long>(at - bytes),
                 long(bytes)));
        return std::string(data, size_t(bytes));
    };

    if (longestLine > 0 && newLength >= longestLine) {
        // The new text as it would be, stretch by stretch over the text as it is.
        const std::string_view text = utf8();
        LineLengthCheck lines(longestLine);
        lines.add(text.substr(0, size_t(from)));
        std::string tail(
            text.substr(size_t(from - qMin<qint64>(from, 3)), size_t(qMin<qint64>(from, 3))));
        qint64 at = from;
        for (;;) {
            const std::string_view rest = text.substr(size_t(at));
            const Stretch stretch = next(rest, tail);
            if (stretch.begin < 0)
                break;
            const std::string_view kept = rest.substr(0, size_t(stretch.begin));
            lines.add(kept);
            lines.add(stretch.text);
            tail = lastBytesAfter(lastBytesAfter(tail, kept), stretch.text);
            at += stretch.end;
            if (!stretch.more || lines.found())
                break;
        }
        lines.add(text.substr(size_t(at)));
        if (lines.found())
            throw lineTooLong(longestLine);
    }

    // A buffer grows by a copy of the whole text; made now, the copy is not
    // held besides the old text kept for Undo. The buffer must keep a gap.
    if (newLength > size)
        send(QsciScintillaBase::SCI_ALLOCATE, static_cast<unsigned long>(newLength + 4096));
    Stretches done;
    qint64 expected = size;
    const bool refusalPending = m_lineTooLongPending;
    send(QsciScintillaBase::SCI_BEGINUNDOACTION);
    try {
        qint64 at = from;
        for (;;) {
            const std::string before = bytesBefore(at);
            const Stretch stretch = next(restFrom(at), before);
            if (stretch.begin < 0)
                break;
            send(QsciScintillaBase::SCI_SETTARGETRANGE,
                 static_cast<unsigned long>(at + stretch.begin), long(at + stretch.end));
            m_sci->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET,
                                 uintptr_t(stretch.text.size()), stretch.text.data());
            expected += qint64(stretch.text.size()) - (stretch.end - stretch.begin);
            at += stretch.begin + qint64(stretch.text.size());
            done.lastEnd = at;
            done.changes += stretch.changes;
            if (!stretch.more)
                break;
        }
    } catch (...) {
        send(QsciScintillaBase::SCI_ENDUNDOACTION);
        if (done.lastEnd >= 0)
            send(QsciScintillaBase::SCI_UNDO);
        throw;
    }
    send(QsciScintillaBase::SCI_ENDUNDOACTION);
    // Should the document still have refused a stretch (a line too long
    // for a moment, between its deletion and its insertion), it took back
    // the whole group and tells the user; nothing changed.
    if (length() != expected || (m_lineTooLongPending && !refusalPending))
        return {};
    return done;
}

void Editor::undo()
{
    send(QsciScintillaBase::SCI_UNDO);
}

void Editor::cut()
{
    send(QsciScintillaBase::SCI_CUT);
}

void Editor::copy()
{
    send(QsciScintillaBase::SCI_COPY);
}

void Editor::paste()
{
    send(QsciScintillaBase::SCI_PASTE);
}

void Editor::selectAll()
{
    send(QsciScintillaBase::SCI_SELECTALL);
}

void Editor::scrollCaretIntoView()
{
    send(QsciScintillaBase::SCI_SCROLLCARET);
}

bool Editor::holdsLineOf(std::string_view text, qint64 bytes)
{
    // Each step looks back from `bytes` past a line's start for the last line
    // break before it, so a text of ordinary lines is read about one line per
    // `bytes` of text.
    const auto isBreak = [](char c) { return c == '\n' || c == '\r'; };
    std::size_t start = 0;
    while (text.size() - start >= std::size_t(bytes)) {
        std::size_t at = start + std::size_t(bytes);
        while (at > start && !isBreak(text[at - 1]))
            --at;
        if (at == start)
            return true;
        start = at;
    }
    return false;
}

bool Editor::hasLineOf(qint64 bytes) const
{
    // The same jumps through the document's own line index: the line found
    // `bytes` past a line's start is that line, or one that starts later.
    const qint64 size = length();
    qint64 line = 0;
    qint64 start = 0;
    while (start + bytes <= size) {
        qint64 reached = send(QsciScintillaBase::SCI_LINEFROMPOSITION,
                              static_cast<unsigned long>(start + bytes));
        if (reached == line) {
            const qint64 end =
                send(QsciScintillaBase::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
            if (end - start >= bytes)
                return true;
            // `bytes` past the start is the LF of its CR LF.
            reached = line + 1;
        }
        line = reached;
        start = send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    }
    return false;
}

// The editing component places lines in pixels from the top of the view, in
// floats, which stop being exact past 2^24 pixels: a million lines or so at
// an ordinary text height. A wrapped line's pieces that far from the view are
// measured with the view's top moved to them (the component keeps the top
// within the text), and the top is put back afterwards; nothing is drawn in
// between.
class Editor::ViewNear
{
public:
    ViewNear(const Editor &editor, qint64 displayLine, qint64 height) : m_editor(editor)
    {
        m_top = m_editor.send(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
        if (std::abs(displayLine - m_top) * height < (qint64(1) << 23))
            return;
        const qint64 saved = m_top;
        m_editor.send(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE,
                      static_cast<unsigned long>(displayLine));
        m_top = m_editor.send(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
        if (m_top != saved) {
            m_saved = saved;
            m_editor.m_viewMovedToMeasure = true;
        }
    }
    ~ViewNear()
    {
        if (m_saved >= 0)
            m_editor.send(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE,
                          static_cast<unsigned long>(m_saved));
    }
    ViewNear(const ViewNear &) = delete;
    ViewNear &operator=(const ViewNear &) = delete;
    bool moved() const { return m_saved >= 0; }
    // The first line shown while measuring.
    qint64 top() const { return m_top; }

private:
    const Editor &m_editor;
    qint64 m_top = 0;
    qint64 m_saved = -1;
};

qint64 Editor::displayLineOf(qint64 position, qint64 *lineStart) const
{
    const long docLine =
        send(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
    const long docLineStart =
        send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(docLine));
    *lineStart = docLineStart;
    // Without wrapping (and nothing is ever folded) displayed lines are the
    // document's lines.
    if (!m_wordWrap || !m_wrapApplied)
        return docLine;
    const long firstDisplayLine =
        send(QsciScintillaBase::SCI_VISIBLEFROMDOCLINE, static_cast<unsigned long>(docLine));
    if (send(QsciScintillaBase::SCI_WRAPCOUNT, static_cast<unsigned long>(docLine)) <= 1)
        return firstDisplayLine;
    // Which piece of the wrapped line holds the position: its height below
    // the line's first piece, in text heights.
    const long height =
        qMax(1L, send(QsciScintillaBase::SCI_TEXTHEIGHT, static_cast<unsigned long>(docLine)));
    const long top = send(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, docLineStart);
    const long y = send(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, long(position));
    const long piece = (y - top) / height;
    const long x = send(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, docLineStart);
    // Far from the view, the piece found is near the right one, and is
    // measured again with the view there.
    const ViewNear near(*this, firstDisplayLine + piece, height);
    if (near.moved()) {
        // Lines shown for the first time may have been wrapped just now,
        // which renumbers the display lines after them.
        const qint64 first =
            send(QsciScintillaBase::SCI_VISIBLEFROMDOCLINE, static_cast<unsigned long>(docLine));
        const long nearY = send(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, long(position));
        const qint64 shown = nearY >= 0 ? nearY / height : -((height - 1 - nearY) / height);
        if (near.top() + shown > first)
            *lineStart = send(QsciScintillaBase::SCI_POSITIONFROMPOINT,
                              static_cast<unsigned long>(x), shown * height + height / 2);
        return std::max(first, near.top() + shown);
    }
    if (piece > 0)
        *lineStart =
            send(QsciScintillaBase::SCI_POSITIONFROMPOINT, static_cast<unsigned long>(x), y);
    return firstDisplayLine + piece;
}

Editor::LineColumn Editor::caretLineColumn() const
{
    const qint64 position = send(QsciScintillaBase::SCI_GETSELECTIONEND);
    qint64 lineStart = 0;
    const qint64 line = displayLineOf(position, &lineStart);
    // The buffer is always valid UTF-8, so the characters before the caret
    // are the bytes that do not continue a character. Counting them over the
    // bytes themselves, eight at a time, takes a few milliseconds on a 100 MB
    // line, where the editor's own count (one character at a time) takes
    // seconds, at every key. The bytes are read on each side of the buffer's
    // gap, so that pressing End on such a line moves no text.
    const qint64 gap = send(QsciScintillaBase::SCI_GETGAPPOSITION);
    qint64 column = 0;
    const auto countRange = [&](qint64 from, qint64 to) {
        if (to <= from)
            return;
        const auto *bytes = reinterpret_cast<const unsigned char *>(
            send(QsciScintillaBase::SCI_GETRANGEPOINTER, static_cast<unsigned long>(from),
                 long(to - from)));
        column += qint64(Utf8Sequence::characterStarts(bytes, std::size_t(to - from)));
    };
    countRange(lineStart, std::min(position, std::max(gap, lineStart)));
    countRange(std::max(lineStart, std::min(gap, position)), position);
    return {line + 1, column + 1};
}

qint64 Editor::displayLineStart(qint64 line) const
{
    if (line == -1) {
        qint64 lineStart = 0;
        displayLineOf(send(QsciScintillaBase::SCI_GETCURRENTPOS), &lineStart);
        return lineStart;
    }
    if (line < 0)
        return -1;
    const long docLines = send(QsciScintillaBase::SCI_GETLINECOUNT);
    if (!m_wordWrap || !m_wrapApplied)
        return line < docLines
                   ? send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line))
                   : -1;
    const long lastDoc = docLines - 1;
    const long totalDisplay =
        send(QsciScintillaBase::SCI_VISIBLEFROMDOCLINE, static_cast<unsigned long>(lastDoc)) +
        send(QsciScintillaBase::SCI_WRAPCOUNT, static_cast<unsigned long>(lastDoc));
    if (line >= totalDisplay)
        return -1;
    const long docLine =
        send(QsciScintillaBase::SCI_DOCLINEFROMVISIBLE, static_cast<unsigned long>(line));
    const long docLineStart =
        send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(docLine));
    const long piece = long(line) - send(QsciScintillaBase::SCI_VISIBLEFROMDOCLINE,
                                         static_cast<unsigned long>(docLine));
    if (piece <= 0)
        return docLineStart;
    const long height =
        qMax(1L, send(QsciScintillaBase::SCI_TEXTHEIGHT, static_cast<unsigned long>(docLine)));
    const long x = send(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, docLineStart);
    // Far from the view, the piece is found with the view there (see ViewNear).
    const ViewNear near(*this, line, height);
    if (near.moved()) {
        // The piece is looked for in the numbering of the view there (see
        // displayLineOf).
        const qint64 wanted =
            send(QsciScintillaBase::SCI_VISIBLEFROMDOCLINE, static_cast<unsigned long>(docLine)) +
            piece;
        return send(QsciScintillaBase::SCI_POSITIONFROMPOINT, static_cast<unsigned long>(x),
                    (wanted - near.top()) * height + height / 2);
    }
    const long top = send(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, docLineStart);
    return send(QsciScintillaBase::SCI_POSITIONFROMPOINT, static_cast<unsigned long>(x),
                top + piece * height);
}
