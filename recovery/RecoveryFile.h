#pragma once

#include "platform/FileStamp.h"
#include "platform/PrivateFolder.h"
#include "platform/TextCodec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// One document's unsaved text as a recovery file keeps it: the editor's text
// byte for byte (UTF-8, as the editor holds it), and what is needed to open it
// again as the same document: its file's path (empty for a document never
// saved), its tab caption, the encoding and line-break style it is saved in,
// and the state of its file when it was last read or saved, so that Save still
// notices a change another program made in between.
struct RecoveryRecord
{
    QString path;
    QString caption;
    TextEncoding encoding = TextEncoding::Utf8;
    LineBreakStyle lineBreaks = LineBreakStyle::CrLf;
    FileStamp stamp;
    QByteArray text;
};

// The file format, one field after the other, each named, with the length of
// the bytes that follow where it holds free text:
//
//   VellumnoteRecovery 1\n
//   path <n>\n<n bytes>\n          (the name's own bytes, UTF-8 or not)
//   caption <n>\n<n bytes>\n
//   encoding <name>\n
//   linebreaks <name>\n
//   stamp <exists> <size> <mtime ns> <device> <inode>\n
//   text <n>\n<n bytes>
//
// The text comes last, so a writer can put the header and the editor's bytes
// into the file without joining them first.
namespace RecoveryFile {

// Everything before the text bytes, for a text of `textLength` bytes.
QByteArray header(const RecoveryRecord &record, qint64 textLength);
// The whole file's bytes.
QByteArray serialize(const RecoveryRecord &record);
// std::nullopt for anything that is not a complete recovery file of this form.
std::optional<RecoveryRecord> parse(QByteArrayView bytes);
std::optional<RecoveryRecord> read(const QString &file);

// The per-user folder of recovery files, $XDG_STATE_HOME/vellumnote/recovery
// (~/.local/state without XDG_STATE_HOME), created with mode 0700 where it is
// missing. When it cannot be made, or belongs to somebody else, or can be
// reached by others (unsaved text is nobody else's to read), the recovery
// folder in the user's own folder under the temporary folder takes its place:
// the text is still kept, and a later start finds it there. Empty when
// neither can be used.
QString folder();
// The same, with the folder refused and why, for telling the user.
PrivateFolder folderChoice();

} // namespace RecoveryFile
