#pragma once

#include "platform/TextCodec.h"
#include "platform/UiServices.h"

#include <QString>
#include <QWidget>

#include <functional>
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
// from or saved to (empty while never saved), the caption its tab shows, and
// the file's encoding and line-break style, which saving keeps. It reads
// itself from disk and writes itself back in one place each (load and
// writeTo), which is where anything that watches the file on disk hooks in.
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
    TextEncoding encoding() const;
    LineBreakStyle lineBreakStyle() const;
    bool isModified() const;
    void setModified(bool modified);

    // Replaces the text with the file at `path`, which becomes the document's
    // path, captioned with its file-name part. Throws AppError ("Cannot open
    // file <path>") when the file cannot be read; the document then stays
    // empty and keeps no path.
    void load(const QString &path);

    // Text kept from an earlier run that ended without saving it: `utf8`
    // becomes the text, marked as changed, to be saved to `path` (empty: never
    // saved) in `encoding` with `lineBreaks`. The caption stays as created.
    void restore(const QString &path, std::string_view utf8, const TextEncoding &encoding,
                 LineBreakStyle lineBreaks);

    // Reads the document's file again, decoding its bytes in `encoding`,
    // which becomes the document's. A modified document asks first. Says so
    // and keeps the text when the bytes are not text in that encoding (they
    // would not be the same bytes when saved). False when nothing was read.
    // Throws AppError ("Cannot open file <path>") when the file cannot be read.
    bool reopenAs(const TextEncoding &encoding);
    // Save in `encoding`: as save(), the text written in `encoding`, which
    // becomes the document's.
    bool saveIn(const TextEncoding &encoding, SaveAsDialog &dialog);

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
    // The tab's caption changed (Save As to a new name).
    void captionChanged(const QString &caption);
    // Save As wrote the text to `path`, now the document's path.
    void savedAs(const QString &path);
    // The text now equals the file at `path` on disk: after a load and after
    // every successful write.
    void fileSynced(const QString &path);

private:
    // The one place the document's text goes to disk, in `encoding`. When
    // the encoding cannot hold every character, asks whether to save the
    // file as UTF-8 instead; false when the user would not, with nothing
    // written and the document still modified.
    bool writeTo(const QString &path, const TextEncoding &encoding);

    Editor *m_editor;
    QString m_path;
    QString m_caption;
    std::function<bool()> m_overwriteCheck;
};
