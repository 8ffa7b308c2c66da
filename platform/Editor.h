#pragma once

#include "TextCodec.h"

#include <QFont>
#include <QKeySequence>
#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <string_view>

class QsciScintilla;

// The editor of one document. It keeps the text as UTF-8 in QScintilla's gap
// buffer and remembers how the file was encoded, so that opening a file and
// saving it without edits gives back the very same bytes. Everything else in
// the program reaches QScintilla only through this class.
//
// Positions are byte offsets into the UTF-8 text; a CR LF line break counts two.
class QMimeData;

class Editor : public QWidget
{
    Q_OBJECT

public:
    explicit Editor(QWidget *parent = nullptr);
    ~Editor() override;

    // Replaces the text with the file's contents. Throws AppError("Cannot open
    // file <path>") when the file cannot be read; the editor is then empty.
    void loadFromFile(const QString &path);
    // Writes the text in `encoding` (see AtomicFile for how), which becomes
    // the document's. False, with nothing written, when the text holds a
    // character `encoding` cannot hold: whether to save it in another one is
    // the user's choice. Throws AppError("Cannot create file <path>") when
    // writing fails, leaving the old file whole.
    bool saveToFile(const QString &path, const TextEncoding &encoding);
    bool saveToFile(const QString &path) { return saveToFile(path, m_encoding); }
    // Whether `encoding` can hold every character of the text.
    bool canSaveIn(const TextEncoding &encoding) const;
    // Reads the file again into the editor, keeping the caret and the view as
    // near their places as the new text allows; the undo history starts anew.
    // When the file cannot be read, AppError is thrown and the text stays.
    void reloadFromFile(const QString &path);
    // The same as one edit that Undo takes back: the text before it stays in
    // the undo history, and the file's text counts as the saved one.
    void reloadFromFileAsEdit(const QString &path);
    // The same, decoding the file in `encoding`, which becomes the
    // document's. False, with the text as it was, when the file's bytes are
    // not text in that encoding (they would not be the same bytes when
    // saved).
    bool reloadFromFile(const QString &path, const TextEncoding &encoding);
    // Puts back a document's text kept from an earlier run: `utf8` as the
    // text, saved in `encoding` with `lineBreaks`, and marked as changed.
    void loadRecoveredText(std::string_view utf8, const TextEncoding &encoding,
                           LineBreakStyle lineBreaks);
    TextEncoding encoding() const { return m_encoding; }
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
    // The encoding or the line-break style changed: the file was read again
    // in another encoding, saved in one, or its line breaks converted.
    void encodingChanged();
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
    void finishLoading(LineBreakStyle lineBreaks);
    void moveGapTowardsCaret();
    void clearText();
    // Gives the editor a new, empty document made for large text when a text
    // of `bytes` needs one and the current document is not (see LargeTextFrom).
    void makeRoomFor(qint64 bytes);
    bool loadFile(const QString &path, bool keepTextOnFailure,
                  const std::optional<TextEncoding> &encoding);
    bool reloadFile(const QString &path, const std::optional<TextEncoding> &encoding);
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
    TextEncoding m_encoding = TextEncoding::Utf8;
    LineBreakStyle m_lineBreaks = LineBreakStyle::CrLf;
    bool m_mixedLineBreaks = false;
    QFont m_font;
    int m_textColor;
    int m_backgroundColor;
    bool m_wordWrap = false;
    bool m_wrapApplied = false;
    bool m_markedModified = false;
    // The view was moved to measure a line far from it, and put back.
    mutable bool m_viewMovedToMeasure = false;
};
