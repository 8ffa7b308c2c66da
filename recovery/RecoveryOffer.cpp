/*
 * Asks whether kept unsaved text is to be recovered, deleted or left for later, and returns the
 * answer as a Choice; carrying it out is the caller's part. Delete takes two answers in a row, No
 * and then Yes, and every other path leaves the text in place.
 */
#include "RecoveryOffer.h"

#include "platform/NativePath.h"
#include "platform/UiServices.h"

namespace RecoveryOffer {

namespace {

const QString Caption = QStringLiteral("Recover Unsaved Text");

} // namespace

QString documentName(const RecoveryRecord &record)
{
    if (record.path.isEmpty())
        return record.caption + QStringLiteral(" (never saved)");
    return pathForDisplay(record.path);
}

QString questionText(const QStringList &names)
{
    return QStringLiteral("Vellumnote was not closed normally.  Unsaved text of these documents "
                          "was kept:\n\n") +
           names.join('\n') +
           QStringLiteral("\n\nRecover it?  No deletes it; Cancel keeps it for the next start.");
}

Choice ask(QWidget *parent, const QList<RecoveryRecord> &records)
{
    QStringList names;
    for (const RecoveryRecord &record : records)
        names << documentName(record);
    // Both questions can lead to the text being deleted: typing never
    // answers them, and Enter keeps it.
    const int answer = uiServices().askBeforeDiscarding(
        parent, questionText(names), Caption, UiServices::YesNoCancel, UiServices::AnswerYes);
    if (answer == UiServices::AnswerYes)
        return Choice::Recover;
    // Any answer other than Yes or No ends here without the second question.
    if (answer != UiServices::AnswerNo)
        return Choice::Keep;
    const int confirmed = uiServices().askBeforeDiscarding(
        parent, QStringLiteral("Delete the unsaved text of these documents for good?"), Caption,
        UiServices::YesNo, UiServices::AnswerNo);
    // Backing out of the deletion gives Keep, not Recover: no document is opened, and the first
    // question is not repeated now.
    return confirmed == UiServices::AnswerYes ? Choice::Delete : Choice::Keep;
}

} // namespace RecoveryOffer
