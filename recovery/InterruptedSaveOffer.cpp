#include "InterruptedSaveOffer.h"

#include "platform/ErrorReport.h"
#include "platform/NativePath.h"
#include "platform/UiServices.h"

#include <QSet>

namespace InterruptedSaveOffer {

namespace {

// The backups the user chose to keep for now: asked about once a run.
QSet<QString> &postponed()
{
    static QSet<QString> backups;
    return backups;
}

} // namespace

QString questionText(const AtomicFile::KeptContents &kept)
{
    return QStringLiteral("The last save of ") + pathForDisplay(kept.file) +
           QStringLiteral(" was cut short.  Its old contents are kept in ") +
           pathForDisplay(kept.backup) +
           QStringLiteral(".  Would you like to restore them?  No keeps the file as it is and "
                          "deletes them.");
}

QString caption()
{
    return QStringLiteral("Interrupted Save");
}

void ask(QWidget *parent, const QString &file)
{
    for (const AtomicFile::KeptContents &kept : AtomicFile::interruptedSaves(file)) {
        if (postponed().contains(kept.backup))
            continue;
        // Both Yes and No throw something away (the file as the cut save left
        // it, or its old contents): typing never answers, and Enter keeps both.
        switch (uiServices().askBeforeDiscarding(parent, questionText(kept), caption(),
                                                 UiServices::YesNoCancel,
                                                 UiServices::AnswerCancel)) {
        case UiServices::AnswerYes: {
            QString error;
            if (!AtomicFile::restore(kept, &error))
                throw AppError(QStringLiteral("Cannot create file ") + pathForDisplay(kept.file) +
                                   QStringLiteral(". Its old contents are kept in ") +
                                   pathForDisplay(kept.backup),
                               QStringLiteral("save"), kept.file, error);
            break;
        }
        case UiServices::AnswerNo:
            AtomicFile::discard(kept);
            break;
        default:
            postponed().insert(kept.backup);
            break;
        }
    }
}

} // namespace InterruptedSaveOffer
