#pragma once

#include "platform/FileStamp.h"
#include "platform/TextCodec.h"
#include "platform/UiServices.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string_view>

class Editor;

// What Save As needs from the window that shows it: the dialog's set-up and
// the name it proposes. The proposed name belongs to the window, not to one
// document: Save As proposes the name of the document opened or created last,
// or the last name chosen, whichever tab is active.
struct SaveAsDialog
{
    UiServices::FileDialogRequest request;
    QString &proposedName;
};

// One document: the page of its tab. It owns its editor, the path it was read
// from or saved to (empty while never saved), the caption its tab shows, the
// file's encoding (the editor keeps the line-break style), which saving
// keeps, and the stamp of the file on disk as last read or written. It reads
// its file through the text reader (TextCodec), handing the editor the text
// piece by piece, and writes it back through the text writer in one place
// (writeFile). What keeps the text safe and watches the file on disk
// (recovery/) hooks in through its signals and the overwrite check.
class Document : public QWidget
{
    Q_OBJECT

public:
    // An empty, never saved document captioned `caption`.
    explicit Document(const QString &caption, QWidget *parent = nullptr);
    ~Document() override;

    Editor *editor() const { return m_editor; }
    QString path() const { return m_path; }
    // The tab's caption: the file-name part of the path once the document has
    // one, until then the caption it was created with ("Untitled" and a number).
    QString caption() const { return m_caption; }
    TextEncoding encoding() const { return m_encoding; }
    LineBreakStyle lineBreakStyle() const;
    bool isModified() const;
    void setModified(bool modified);

    // Replaces the text with the file at `path`, which becomes the document's
    // path, captioned with its file-name part; the encoding and the line-break
    // style are the ones found while reading. Throws AppError ("Cannot open
    // file <path>") when the file cannot be read; the document then stays
    // empty and keeps no path.
    void load(const QString &path);

    // Text kept from an earlier run that ended without saving it: `utf8`
    // becomes the text, marked as changed, to be saved to `path` (empty: never
    // saved) in `encoding` with `lineBreaks`; `stamp` is the file as it was
    // when that text was read, so Save still asks when another program
    // changed it since. The caption stays as created.
    void restore(const QString &path, std::string_view utf8, const TextEncoding &encoding,
                 LineBreakStyle lineBreaks, const FileStamp &stamp = {});

    // The document's file as it was when last read or written: what a later
    // look at the file compares with. Set anew by whatever decides that a
    // change on disk has been dealt with (a file found gone, a failed read).
    const FileStamp &diskStamp() const { return m_diskStamp; }
    void setDiskStamp(const FileStamp &stamp) { m_diskStamp = stamp; }

    // Reads the document's file again after another program changed it,
    // keeping the caret and the view as near their places as the new text
    // allows. With `asEdit`, the text before it stays one Undo away;
    // otherwise the undo history starts anew. The file's text counts as the
    // saved one, and the stamp is the file's as it was just before the read.
    // Throws AppError ("Cannot open file <path>") when the file cannot be
    // read; the text then stays as it was.
    enum class Reload { Plain, AsEdit };
    void reload(Reload how = Reload::Plain);

    // Reads the document's file again, decoding its bytes in `encoding`,
    // which becomes the document's. A modified document asks first. Says so
    // and keeps the text when the bytes are not text in that encoding (they
    // would not be the same bytes when saved). False when nothing was read.
    // Throws AppError ("Cannot open file <path>") when the file cannot be read.
    bool reopenAs(const TextEncoding &encoding);
    // Save in `encoding`: as save(), the text written in `encoding`, which
    // becomes the document's.
    bool saveIn(const TextEncoding &encoding, SaveAsDialog &dialog);

    // The one place the text goes to disk: writes it to `path` in `encoding`
    // (see AtomicFile for how), which becomes the document's, and records the
    // file's stamp. It neither asks nor takes `path` as the document's own.
    // False, with nothing written, when the text holds a character `encoding`
    // cannot hold: whether to save it in another one is the user's choice.
    // Throws AppError ("Cannot create file <path>") when writing fails,
    // leaving the old file whole.
    bool writeFile(const QString &path, const TextEncoding &encoding);
    bool writeFile(const QString &path) { return writeFile(path, m_encoding); }

    // Asked before save() writes over the document's own file (another
    // program may have changed it since); false stops that save.
    void setOverwriteCheck(std::function<bool()> check) { m_overwriteCheck = std::move(check); }

    // Save: writes the text back to the path, or runs Save As when there is
    // none. True when the text was written; false when Save As was cancelled
    // or the overwrite check said no.
    // A failed write throws AppError ("Cannot create file <path>") and leaves
    // the document modified, with its path and caption unchanged.
    bool save(SaveAsDialog &dialog);
    // Save As: asks for a name (and before replacing an existing file), writes
    // the text there and takes the name as path and caption. False when the
    // user cancelled; throws as save() does.
    bool saveAs(SaveAsDialog &dialog);
    bool saveAs(SaveAsDialog &dialog, const TextEncoding &encoding);

    // The question before a modified document goes away: on closing its tab,
    // or on ending the program.
    enum class Closing { Tab, Program };
    // Asks whether to save a modified document (Yes, No, Cancel) and saves on
    // Yes; a Save As cancelled there loses the changes, as the user chose.
    // False on Cancel, or when the user would not overwrite another program's
    // change: whatever was closing stops. Throws as save() does.
    bool maybeSave(Closing closing, SaveAsDialog &dialog);

signals:
    // The text changed, by the user or by a command.
    void textChanged();
    // The modified flag changed: set by a change, cleared by a load or save.
    void modificationChanged(bool modified);
    // The encoding or the line-break style changed: the file was read (again,
    // perhaps in another encoding), saved in one, or its line breaks converted.
    void encodingChanged();
    // The tab's caption changed (Save As to a new name).
    void captionChanged(const QString &caption);
    // Save As wrote the text to `path`, now the document's path.
    void savedAs(const QString &path);
    // The text now equals the file at `path` on disk, the document's path by
    // now: after a load, a read in another encoding and every successful save.
    void fileSynced(const QString &path);

private:
    // Writes the text to `path` in `encoding`. When the encoding cannot hold
    // every character, asks whether to save the file as UTF-8 instead; false
    // when the user would not, with nothing written and the document still
    // modified.
    bool writeTo(const QString &path, const TextEncoding &encoding);
    // Reads the file at `path` into the editor, in `encoding` or the one
    // found; the read's encoding and the file's stamp from before it become
    // the document's. False, with the text as it was, when the bytes are not
    // text in `encoding`. Throws AppError as load() does, the text as it was.
    // With `keepView`, the caret and the view stay as near their places as
    // the new text allows (the file was read again).
    bool read(const QString &path, const std::optional<TextEncoding> &encoding,
              bool keepView = false);
    void setEncoding(const TextEncoding &encoding);

    Editor *m_editor;
    QString m_path;
    QString m_caption;
    TextEncoding m_encoding = TextEncoding::Utf8;
    FileStamp m_diskStamp;
    std::function<bool()> m_overwriteCheck;
};
