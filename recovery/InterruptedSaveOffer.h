#pragma once

#include "platform/AtomicFile.h"

#include <QString>

class QWidget;

// The question about the old contents that a save written in place kept
// when it was killed or failed (AtomicFile::interruptedSaves): asked at start
// for every such save the recovery folder notes, and before a file is opened
// for the saves of that file, so the file is read as the user chose.
//
// Yes puts the old contents back into the file; No keeps the file as it is
// and deletes them; Cancel keeps both, and the question comes again at the
// next start (not again in this run).
namespace InterruptedSaveOffer {

QString questionText(const AtomicFile::KeptContents &kept);
QString caption();

// Every interrupted save, or with `file` only those of that file. A restore
// that fails throws AppError naming the file and where its old contents are.
void ask(QWidget *parent, const QString &file = QString());

} // namespace InterruptedSaveOffer
