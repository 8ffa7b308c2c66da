#pragma once

#include "TextCodec.h"

#include <QFont>
#include <QKeySequence>
#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class ILoader;
class QsciScintilla;

// The editor of one document. It keeps the text as UTF-8 in QScintilla's gap
// buffer, with the line-break style the text gains; the file it comes from
// and how that is encoded are the document's (Document reads the file and
// hands the text in). Everything else in the program reaches QScintilla only
// through this class.
//
// Positions are byte offsets into the UTF-8 text; a CR LF line break counts two.
class QMimeData;

class Editor : public QWidget
{
    Q_OBJECT

public:
    explicit Editor(QWidget *parent = nullptr);
    ~Editor() override;

    // --- A whole new text, read in pieces (a file as it is decoded) ---
    // The new text is built apart from the one shown, which stays as it is
    // until finishLoad swaps the new one in whole: appending to a shown text
    // costs time in proportion to the text already there, at every append,
    // and a text that goes in piece by piece while it is read is never held
    // twice. A text of 1 GiB or more is built for large text (see
    // LargeTextFrom in Editor.cpp).
    // Starts a new text about `bytes` long, dropping one begun before.
    void beginLoad(qint64 bytes);
    // Appends to the new text. Throws std::bad_alloc when there is no room for it.
    void appendLoad(std::string_view utf8);
    // Shows the new text from its start: `lineBreaks` are the ones it gains,
    // `mixedLineBreaks` says it was read with more than one kind, the undo
    // history starts anew and the text counts as the saved one. False, with
    // the new text dropped and the text, caret and view shown before kept,
    // when the new text holds a line of LongestLine bytes or more.
    bool finishLoad(LineBreakStyle lineBreaks, bool mixedLineBreaks);
    // The same, keeping the caret and the view as near their places as the
    // new text allows: the text was read again.
    bool finishReload(LineBreakStyle lineBreaks, bool mixedLineBreaks);
    // Drops the new text begun, if any; the text shown stays.
    void abandonLoad();
    // Replaces the text with `utf8` as one edit that Undo takes back, keeping
    // the caret and the view; the new text counts as the saved one.
    void replaceTextAsSaved(std::string_view utf8, LineBreakStyle lineBreaks, bool mixedLineBreaks);
    // An empty text, as saved, with no undo history.
    void clearText();
    // Puts back a document's text kept from an earlier run: `utf8` as the
    // text, with `lineBreaks`, and marked as changed.
    void loadRecoveredText(std::string_view utf8, LineBreakStyle lineBreaks);
    // The line breaks the text gains (Enter inserts them).
    LineBreakStyle lineBreakStyle() const { return m_lineBreaks; }
    // The text was read with more than one kind of line break.
    bool lineBreaksMixed() const { return m_mixedLineBreaks; }
    // Every line break becomes `style`, as one undo step; the text gains
    // `style` from now on.
    void convertLineBreaks(LineBreakStyle style);

    QString text() const;
    // The whole text without a copy; valid until the next change.
    std::string_view utf8() const;
    // The text from byte `from` on, at most `most` bytes of it, as far as it
    // lies in one piece in the editor's buffer: up to the buffer's gap when it
    // starts before it. Reading a text piece by piece so leaves the buffer as
    // it is, where utf8() moves the gap to the end, which on a large text
    // costs as much as a copy of it, and once more when typing moves it back.
    // Empty at the end of the text; valid until the next change.
    std::string_view textPiece(qint64 from, qint64 most) const;
    qint64 length() const;
    // Replaces the whole text without an undo step, as a freshly loaded text.
    void setText(const QString &text);

    bool isModified() const;
    // Only clearing is meaningful: the current text becomes the saved state.
    void setModified(bool modified);
    // Marks the text as changed though it is not (its file is gone, say),
    // until the next save or setModified(false).
    void markModified();

    void setDocumentFont(const QFont &font);
    QFont documentFont() const { return m_font; }
    // Colours in the settings file's form (see ColorValue).
    void setTextColorValue(int value);
    int textColorValue() const { return m_textColor; }
    void setBackgroundColorValue(int value);
    int backgroundColorValue() const { return m_backgroundColor; }
    // Word wrap for a widget not yet on screen is switched on once it is shown:
    // wrapping a large text before the widget has a size would lay out every line.
    void setWordWrap(bool on);
    bool wordWrap() const { return m_wordWrap; }

    // --- Selection and editing; positions are byte offsets ---
    qint64 selectionStart() const;
    qint64 selectionLength() const;
    // Selects `length` bytes from `start` with the caret at the end, and
    // brings the selection into view. A start outside the text puts the caret
    // at the end of the text.
    void setSelection(qint64 start, qint64 length);
    QString selectedText() const;
    // Replaces the selection as one undo step; the caret ends up after the
    // inserted text with nothing selected.
    void replaceSelection(const QString &text);
    // Replaces the whole text as one undo step. Throws AppError, leaving the
    // text as it was, when `utf8` holds a line too long for the editor to
    // lay out (see holdsLineOf).
    void replaceAllText(std::string_view utf8);
    // A change of many places in a large text (Replace All) made a stretch
    // at a time, as one undo step, so that the text is never held whole
    // twice, nor its old text kept whole besides the parts that change.
    struct Stretch
    {
        // In the text handed to the producer: bytes [begin, end) give way
        // to `text`; begin < 0 when nothing more changes.
        qint64 begin = -1;
        qint64 end = -1;
        std::string text;
        // How many places of it change (counted into Stretches::changes).
        qint64 changes = 0;
        // Another stretch may follow.
        bool more = false;
    };
    // Hands the text from a place on to its end, as it stands, and up to
    // three bytes in front of that place (fewer at the text's start), and
    // takes the first stretch of it to change. Both views last until the
    // producer returns.
    using StretchProducer = std::function<Stretch(std::string_view rest, std::string_view before)>;
    struct Stretches
    {
        // Just after the last new text; -1 when nothing changed.
        qint64 lastEnd = -1;
        qint64 changes = 0;
    };
    // Changes the text from `from` on, asking `next` for each stretch in
    // turn and going on from just after each one's new text. `newLength` is
    // how long the new text will be, at most: a longer one (its length
    // exact) gets its room at once,
    // before any old text is kept for Undo, rather than the whole text being
    // copied into a larger buffer half-way. Throws AppError before anything
    // changes when the new text would hold a line of the line length limit
    // or more (see setLineLengthLimit): for a newLength that long, `next`
    // runs once over the text as it is to see. Should `next` throw half-way,
    // the stretches changed are taken back and the error passed on.
    Stretches replaceInStretches(qint64 from, const StretchProducer &next, qint64 newLength);
    void undo();
    void cut();
    void copy();
    void paste();
    void selectAll();
    void scrollCaretIntoView();

    // --- Lines as displayed: with word wrap on, a wrapped line counts as
    // several, as the status bar and Go To Line number them ---
    // The displayed line (from 1) and the column (from 1, in characters)
    // of the end of the selection.
    struct LineColumn
    {
        qint64 line = 1;
        qint64 column = 1;
        bool operator==(const LineColumn &) const = default;
    };
    LineColumn caretLineColumn() const;
    // The position of the first character of displayed line `line` (from 0);
    // -1 for the caret's line; for a line that does not exist, -1.
    qint64 displayLineStart(qint64 line) const;

    // Whether a line of `text` (lines end at CR, LF or CR LF) has `bytes`
    // bytes or more before its line break.
    static bool holdsLineOf(std::string_view text, qint64 bytes);
    // The same for the editor's text, found through its line index.
    bool hasLineOf(qint64 bytes) const;
    // The editor opens no file and takes no whole new text with a line this
    // long or longer. The editing component lays a line out with its length
    // in an int and leaves a line that grows while shown an eighth more room,
    // so a line must stay below 8/9 of 2^31 bytes (past 2^31 bytes of one
    // line, laying it out would overrun the layout's arrays).
    static constexpr qint64 LongestLine = (qint64(1) << 31) / 8 * 7;
    // No edit (typing, a paste, a drop, a deleted line break, a replacement)
    // may make a line of `bytes` or more, longer than the line or lines it
    // changes: such an edit changes nothing, and the user is told. Open and
    // Replace All keep to LongestLine; this is LongestLine unless a test sets
    // less.
    void setLineLengthLimit(qint64 bytes);

    // The widget that takes the keyboard input, for tests that type.
    QWidget *inputWidget() const;
    // Takes `keys` away from the editor's own key commands (QScintilla binds
    // Ctrl+D, Ctrl+T and others), so the window's menu commands get them.
    void releaseKeys(const QList<QKeySequence> &keys);

    // The files a drag from a file manager carries: its local-file links, made
    // absolute. Empty for anything else (text, links to web pages), which the
    // editor takes as an ordinary text drop.
    static QStringList droppedFiles(const QMimeData *data);

signals:
    // The text changed: typed, pasted, or rewritten by a command.
    void textChanged();
    // The modified flag changed: set by a change, cleared by a load or by
    // setModified(false).
    void modificationChanged(bool modified);
    void focusEntered();
    void keyReleased();
    void mousePressed();
    void selectionChanged();
    // With word wrap on, the caret's displayed line number may have changed
    // without the caret moving: background wrapping gave the lines above the
    // view their real heights.
    void displayLinesChanged();
    // The line-break style changed: a new text was put in, or its line breaks
    // converted.
    void lineBreaksChanged();
    // The right mouse button or the menu key asks for the context menu.
    void contextMenuRequested(const QPoint &globalPosition);
    // Files were dropped on the text from a file manager; they are to be
    // opened, not inserted as text.
    void filesDropped(const QStringList &paths);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    long send(unsigned int message, unsigned long wParam = 0, long lParam = 0) const;
    void appendBytes(std::string_view bytes);
    void applyStyle();
    void applyWordWrap();
    // What belongs to the document rather than the view, given again to each
    // new document.
    void setUpDocument();
    void reportLineTooLong();
    void finishLoading(LineBreakStyle lineBreaks);
    void moveGapTowardsCaret();
    // Gives the editor a new, empty document made for large text when a text
    // of `bytes` needs one and the current document is not (see LargeTextFrom).
    void makeRoomFor(qint64 bytes);
    // Where the caret and the view are, kept across a change of the whole
    // text by a reload.
    struct ViewPlace
    {
        qint64 caret;
        qint64 firstLine;
        qint64 xOffset;
    };
    ViewPlace viewPlace() const;
    void restoreViewPlace(const ViewPlace &place);
    void releaseProgramShortcuts();
    qint64 displayLineOf(qint64 position, qint64 *lineStart) const;
    class ViewNear;

    QsciScintilla *m_sci;
    // Brings the text buffer's gap to the caret a step at a time (see
    // moveGapTowardsCaret).
    QTimer m_gapStep;
    // The new text being built by beginLoad and appendLoad.
    struct ReleaseLoader
    {
        void operator()(ILoader *loader) const;
    };
    std::unique_ptr<ILoader, ReleaseLoader> m_loader;
    LineBreakStyle m_lineBreaks = LineBreakStyle::CrLf;
    bool m_mixedLineBreaks = false;
    QFont m_font;
    int m_textColor;
    int m_backgroundColor;
    bool m_wordWrap = false;
    bool m_wrapApplied = false;
    bool m_markedModified = false;
    qint64 m_lineLengthLimit = LongestLine;
    // A refused edit's message is waiting to be shown.
    bool m_lineTooLongPending = false;
    // The view was moved to measure a line far from it, and put back.
    mutable bool m_viewMovedToMeasure = false;
};
