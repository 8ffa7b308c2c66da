#pragma once

#include "RecoveryFile.h"

#include <QList>
#include <QString>

class QWidget;

// The question at start-up about the unsaved text that copies of the program
// which ended without Exit left behind.
namespace RecoveryOffer {

enum class Choice {
    Recover, // open each as a changed document
    Delete,  // declined, and confirmed: the text goes
    Keep,    // closed, or the deletion not confirmed: offered again next time
};

// How a document is named in the list: its file's path, or its caption for
// one never saved.
QString documentName(const RecoveryRecord &record);
QString questionText(const QStringList &names);

// One question listing the documents; declining asks once more before
// anything is deleted.
Choice ask(QWidget *parent, const QList<RecoveryRecord> &records);

} // namespace RecoveryOffer
