#include "Replaceform.h"

#include "editing/FindReplace.h"
#include "platform/Editor.h"
#include "platform/ErrorReport.h"
#include "platform/UiServices.h"
#include "shared/Command.h"
#include "shared/DialogLayout.h"
#include "shared/MainWindowLink.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

#include <algorithm>
#include <limits>
#include <string_view>

namespace {

const QString NotFoundCaption = QStringLiteral("Not Found");
const QString NotFoundText = QStringLiteral("The text could not be found in the document.");
const QString NoMoreText =
    QStringLiteral("No more instances of the search string have been found.");

std::string_view view(const QByteArray &bytes)
{
    return std::string_view(bytes.constData(), size_t(bytes.size()));
}

// The keys of the main window's Edit menu. While this dialog is on screen
// they stay the menu's, also with the focus in one of the boxes.
bool isEditMenuKey(const QKeyEvent *event)
{
    const QKeyCombination pressed(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key()));
    for (const Qt::Key key : {Qt::Key_Z, Qt::Key_X, Qt::Key_C, Qt::Key_V, Qt::Key_A}) {
        if (pressed == QKeyCombination(Qt::ControlModifier, key))
            return true;
    }
    return false;
}

} // namespace

ReplacedInEditor replaceAllInEditor(Editor &editor, std::string_view what, std::string_view with,
                                    std::ptrdiff_t start, const SearchOptions &options,
                                    std::size_t stretchBytes)
{
    if (what.empty())
        return {};
    const qint64 length = editor.length();
    const qint64 from = std::clamp<qint64>(start, 0, length);
    // A text that grows gets its room at once, before the old text is kept
    // for Undo, for which the matches are counted first.
    qint64 newLength = length;
    if (with.size() > what.size())
        newLength += countReplacements(editor.utf8(), what, with, from, options) *
                     qint64(with.size() - what.size());
    const Editor::Stretches done = editor.replaceInStretches(
        from,
        [&](std::string_view rest, std::string_view before) {
            ReplacedStretch stretch =
                replaceStretch(rest, before, what, with, options, stretchBytes);
            return Editor::Stretch{stretch.begin, stretch.end, std::move(stretch.text),
                                   stretch.replacements, stretch.more};
        },
        newLength);
    return {std::ptrdiff_t(done.changes), std::ptrdiff_t(done.lastEnd)};
}

TfrmReplace::TfrmReplace(MainWindowLink &main) : QDialog(main.mainWindow()), m_main(main)
{
    // No default button: Enter in a box presses nothing.
    constexpr ControlOptions Button = ControlOption::NoDefault;
    buildDialog(
        this,
        {"frmReplace", QStringLiteral("Find and Replace"), QSize(380, 169), false,
         Qt::WindowStaysOnTopHint},
        {
            {Find, "Find", QString(), at(96, 8, 185, 21)},
            {labelFind, nullptr, QStringLiteral("Text To Find:"), at(8, 16), ControlOptions(),
             nullptr, "Find"},
            {Replace, "Replace", QString(), at(96, 40, 185, 21)},
            {labelReplace, nullptr, QStringLiteral("Replace With:"), at(8, 48), ControlOptions(),
             nullptr, "Replace"},
            {Options, "Options", QStringLiteral("Options"), at(8, 80, 129, 81)},
            {checkMatchCase, "checkMatchCase", QStringLiteral("Case Sensitive"), at(8, 24, 113, 17),
             ControlOptions(), "Options"},
            {checkWholeWord, "checkWholeWord", QStringLiteral("Whole Word Only"),
             at(8, 48, 113, 17), ControlOptions(), "Options"},
            {Origin, "Origin", QStringLiteral("Origin"), at(152, 80, 129, 81)},
            {originTopOfFile, "originTopOfFile", QStringLiteral("Top of File"), at(8, 24, 113, 17),
             ControlOptions(), "Origin"},
            {originCursorPosition, "originCursorPosition", QStringLiteral("Cursor Position"),
             at(8, 48, 113, 17), ControlOptions(), "Origin"},
            {btnFind, "btnFind", QStringLiteral("Find"), at(296, 8, 75, 25), Button},
            {btnFindNext, "btnFindNext", QStringLiteral("Find Next"), at(296, 40, 75, 25), Button},
            {btnReplace, "btnReplace", QStringLiteral("Replace"), at(296, 72, 75, 25), Button},
            {btnReplaceAll, "btnReplaceAll", QStringLiteral("Replace All"), at(296, 104, 75, 25),
             Button},
            {btnClose, "btnClose", QStringLiteral("Close"), at(296, 136, 75, 25), Button},
        },
        {"Find", "Replace", "checkMatchCase", "checkWholeWord", "originTopOfFile",
         "originCursorPosition", "btnFind", "btnFindNext", "btnReplace", "btnReplaceAll",
         "btnClose"});
    // The boxes have no length limit, as the document has none.
    Find->setMaxLength(std::numeric_limits<int>::max());
    Replace->setMaxLength(std::numeric_limits<int>::max());
    originTopOfFile->setChecked(true);
    enableResultButtons(false);

    // The search reads the editor's text, which a failure cannot harm; the
    // handlers still go through the general error report like every command.
    const auto connectButton = [this](QPushButton *button, void (TfrmReplace::*handler)()) {
        connectCommand(button, &QPushButton::clicked, this,
                       [this, handler] { (this->*handler)(); });
    };
    connectButton(btnFind, &TfrmReplace::btnFindClick);
    connectButton(btnFindNext, &TfrmReplace::btnFindNextClick);
    connectButton(btnReplace, &TfrmReplace::btnReplaceClick);
    connectButton(btnReplaceAll, &TfrmReplace::btnReplaceAllClick);
    connectButton(btnClose, &TfrmReplace::btnCloseClick);

    Find->installEventFilter(this);
    Replace->installEventFilter(this);
}

int TfrmReplace::originIndex() const
{
    return originCursorPosition->isChecked() ? CursorPosition : TopOfFile;
}

void TfrmReplace::setOriginIndex(int index)
{
    (index == CursorPosition ? originCursorPosition : originTopOfFile)->setChecked(true);
}

SearchOptions TfrmReplace::currentOptions() const
{
    SearchOptions options;
    options.matchCase = checkMatchCase->isChecked();
    options.wholeWord = checkWholeWord->isChecked();
    return options;
}

void TfrmReplace::enableResultButtons(bool enabled)
{
    btnFindNext->setEnabled(enabled);
    btnReplace->setEnabled(enabled);
    btnReplaceAll->setEnabled(enabled);
}

void TfrmReplace::focusEditor(Editor *editor)
{
    // The document's window becomes the active one; this dialog stays on top.
    m_main.mainWindow()->activateWindow();
    editor->setFocus();
}

void TfrmReplace::selectMatch(Editor *editor, std::ptrdiff_t position, std::ptrdiff_t length)
{
    focusEditor(editor);
    // Setting the selection also brings it into view.
    editor->setSelection(position, length);
}

void TfrmReplace::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show is the window system's (a desktop switch, a restore),
    // not the dialog going from hidden to visible.
    if (!event->spontaneous())
        FormShow();
}

void TfrmReplace::FormShow()
{
    enableResultButtons(false);
}

void TfrmReplace::btnFindClick()
{
    Editor *editor = m_main.activeEditor();
    const std::ptrdiff_t start =
        originIndex() == TopOfFile ? 0 : editor->selectionStart() + editor->selectionLength();
    const QByteArray what = Find->text().toUtf8();
    const std::string_view text = editor->utf8();
    const std::ptrdiff_t found = FindTextInRange(
        text, view(what), start, std::ptrdiff_t(text.size()) - start, currentOptions());
    if (found < 0) {
        uiServices().messageBox(this, NotFoundText, NotFoundCaption, UiServices::Ok,
                                UiServices::NoIcon);
        return;
    }
    selectMatch(editor, found, what.size());
    enableResultButtons(true);
}

void TfrmReplace::btnFindNextClick()
{
    Editor *editor = m_main.activeEditor();
    const std::ptrdiff_t start = editor->selectionStart() + editor->selectionLength();
    const QByteArray what = Find->text().toUtf8();
    const std::string_view text = editor->utf8();
    const std::ptrdiff_t found = FindTextInRange(
        text, view(what), start, std::ptrdiff_t(text.size()) - start, currentOptions());
    if (found < 0) {
        uiServices().messageBox(this, NoMoreText, NotFoundCaption, UiServices::Ok,
                                UiServices::NoIcon);
        enableResultButtons(false);
        return;
    }
    selectMatch(editor, found, what.size());
}

void TfrmReplace::btnReplaceClick()
{
    Editor *editor = m_main.activeEditor();
    if (editor->selectionLength() == 0)
        return;
    // Whatever is selected goes, match or not; no search follows, so the
    // caret stands after the new text with nothing selected.
    focusEditor(editor);
    editor->replaceSelection(Replace->text());
}

void TfrmReplace::btnReplaceAllClick()
{
    Editor *editor = m_main.activeEditor();
    // From the beginning of the selection, so a selected match is replaced too.
    const std::ptrdiff_t start = originIndex() == TopOfFile ? 0 : editor->selectionStart();
    const QByteArray what = Find->text().toUtf8();
    const QByteArray with = Replace->text().toUtf8();
    const ReplacedInEditor result =
        replaceAllInEditor(*editor, view(what), view(with), start, currentOptions());
    if (result.replacements > 0) {
        // One Undo takes back every replacement; the caret then stands after
        // the last one, in view, as replacing the matches one by one would
        // have left it.
        editor->setSelection(result.lastEnd, 0);
        editor->scrollCaretIntoView();
    }
    enableResultButtons(false);
}

void TfrmReplace::btnCloseClick()
{
    Find->clear();
    Replace->clear();
    close();
}

void TfrmReplace::pasteIfCtrlV(QLineEdit *box, int key, Qt::KeyboardModifiers shift)
{
    if (key == Qt::Key_V && shift.testFlag(Qt::ControlModifier))
        box->paste();
}

void TfrmReplace::FindKeyDown(int key, Qt::KeyboardModifiers shift)
{
    pasteIfCtrlV(Find, key, shift);
}

void TfrmReplace::ReplaceKeyDown(int key, Qt::KeyboardModifiers shift)
{
    pasteIfCtrlV(Replace, key, shift);
}

bool TfrmReplace::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != Find && watched != Replace)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // A line edit claims Ctrl+Z, X, C, V and A for itself; refusing the
        // claim lets the main window's Edit shortcuts have them.
        const auto *key = static_cast<QKeyEvent *>(event);
        if (isEditMenuKey(key)) {
            // The press goes to the menu and never reaches the box, and the
            // fingers may leave Ctrl before V: the release still belongs to
            // a Ctrl+V, so remember it was one.
            if (key->key() == Qt::Key_V && !key->isAutoRepeat())
                m_ctrlVDown = watched;
            event->ignore();
            return true;
        }
        break;
    }
    case QEvent::KeyPress:
        // Should a key get past the shortcuts, the box still must not act on
        // it: Ctrl+V would otherwise paste twice.
        if (isEditMenuKey(static_cast<QKeyEvent *>(event))) {
            event->accept();
            return true;
        }
        break;
    case QEvent::KeyRelease: {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (!key->isAutoRepeat()) {
            Qt::KeyboardModifiers shift = key->modifiers();
            if (key->key() == Qt::Key_V) {
                if (m_ctrlVDown == watched)
                    shift |= Qt::ControlModifier;
                m_ctrlVDown = nullptr;
            }
            if (watched == Find)
                FindKeyDown(key->key(), shift);
            else
                ReplaceKeyDown(key->key(), shift);
        }
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}
