#pragma once

#include <QDialog>

#include <cstddef>
#include <string_view>

class Editor;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class MainWindowLink;
struct SearchOptions;

// Replace All on the editor's text from `start`, as one undo step that takes
// every replacement back. The text is rewritten a stretch of about
// `stretchBytes` at a time (see replaceStretch), so that a large text is
// never held whole twice; the result is what replaceAll gives. Throws
// AppError, leaving the text as it was, when the new text would hold a line
// too long for the editor (see Editor::setLineLengthLimit).
struct ReplacedInEditor
{
    std::ptrdiff_t replacements = 0;
    // Just after the last replacement; -1 when there was none.
    std::ptrdiff_t lastEnd = -1;
};
constexpr std::size_t ReplaceAllStretch = std::size_t(2) << 20;
ReplacedInEditor replaceAllInEditor(Editor &editor, std::string_view what, std::string_view with,
                                    std::ptrdiff_t start, const SearchOptions &options,
                                    std::size_t stretchBytes = ReplaceAllStretch);

// The Find and Replace dialog: modeless, on top of the other windows, created
// once, when first used, and only shown and hidden after that, so its texts and
// options carry over from one opening to the next. Every click works on the
// document that is active at that moment, from its own selection; the dialog
// keeps no position of its own.
class TfrmReplace : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmReplace(MainWindowLink &main);

    // Origin's items, in order.
    enum OriginItem { TopOfFile = 0, CursorPosition = 1 };
    int originIndex() const;
    void setOriginIndex(int index);

    // --- Handlers ---
    void FormShow();
    void btnFindClick();
    void btnFindNextClick();
    void btnReplaceClick();
    void btnReplaceAllClick();
    void btnCloseClick();
    // Run when a key is released in `Find` / `Replace`: Ctrl+V pastes the
    // clipboard's text at the box's caret.
    void FindKeyDown(int key, Qt::KeyboardModifiers shift);
    void ReplaceKeyDown(int key, Qt::KeyboardModifiers shift);

    // --- Controls ---
    QLineEdit *Find;
    QLabel *labelFind;
    QLineEdit *Replace;
    QLabel *labelReplace;
    QGroupBox *Options;
    QCheckBox *checkMatchCase;
    QCheckBox *checkWholeWord;
    QGroupBox *Origin;
    QRadioButton *originTopOfFile;
    QRadioButton *originCursorPosition;
    QPushButton *btnFind;
    QPushButton *btnFindNext;
    QPushButton *btnReplace;
    QPushButton *btnReplaceAll;
    QPushButton *btnClose;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    SearchOptions currentOptions() const;
    // Find Next, Replace and Replace All are enabled and disabled together.
    void enableResultButtons(bool enabled);
    void selectMatch(Editor *editor, std::ptrdiff_t position, std::ptrdiff_t length);
    void focusEditor(Editor *editor);
    void pasteIfCtrlV(QLineEdit *box, int key, Qt::KeyboardModifiers shift);
    // The box in which V went down with Ctrl held, until V comes up.
    QObject *m_ctrlVDown = nullptr;

    MainWindowLink &m_main;
};
