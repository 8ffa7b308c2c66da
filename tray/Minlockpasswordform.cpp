#include "tray/Minlockpasswordform.h"

#include "platform/ErrorReport.h"
#include "platform/UiServices.h"
#include "shared/Command.h"
#include "shared/DialogLayout.h"
#include "tray/PasswordHash.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QShowEvent>

TfrmMinLockPassword::TfrmMinLockPassword(QWidget *parent, Settings &settings)
    : QDialog(parent), m_settings(settings)
{
    // A title bar and nothing else: no close box, no system menu.
    buildDialog(this,
                {"frmMinLockPassword", QStringLiteral("MinLock Password"), QSize(257, 121), true,
                 Qt::CustomizeWindowHint | Qt::WindowTitleHint},
                {
                    {labelOld, "labelOld", QStringLiteral("Old Password:"), at(8, 16),
                     ControlOptions(), nullptr, "editOld"},
                    {editOld, "editOld", QString(), at(96, 12, 153, 21)},
                    {labelNew, "labelNew", QStringLiteral("New Password:"), at(8, 48),
                     ControlOptions(), nullptr, "editNew"},
                    {editNew, "editNew", QString(), at(96, 44, 153, 21)},
                    {btnChange, "btnChange", QStringLiteral("Change"), at(40, 84, 75, 25),
                     ControlOption::DefaultButton},
                    {btnCancel, "btnCancel", QStringLiteral("Cancel"), at(144, 84, 75, 25)},
                },
                {"editOld", "editNew", "btnChange", "btnCancel"});
    for (QLineEdit *box : {editOld, editNew}) {
        box->setEchoMode(QLineEdit::Password);
        box->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: %1; }")
                               .arg(int(PasswordMaskCharacter)));
        // The unlock box takes as many characters, so whatever is set here
        // can be typed there.
        box->setMaxLength(MaxPasswordLength);
    }

    connectCommand(btnChange, &QPushButton::clicked, this, [this] { btnChangeClick(); });
    connectCommand(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

bool TfrmMinLockPassword::execute()
{
    if (isVisible())
        return false;
    return exec() == QDialog::Accepted;
}

void TfrmMinLockPassword::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TfrmMinLockPassword::FormShow()
{
    m_current = m_settings.get(SettingsKeys::OptionsMinLockPassword);
    const bool passwordSet = isPasswordSet(m_current);
    editOld->setEnabled(passwordSet);
    // The menu colour marks the box as not in use, the window colour as one
    // to type into, whatever the style makes of a disabled box.
    QPalette palette = editOld->palette();
    palette.setColor(QPalette::Base, passwordSet
                                         ? QApplication::palette(editOld).color(QPalette::Base)
                                         : QApplication::palette("QMenu").color(QPalette::Window));
    editOld->setPalette(palette);
    (passwordSet ? editOld : editNew)->setFocus();
}

void TfrmMinLockPassword::btnChangeClick()
{
    const bool oldEnabled = editOld->isEnabled();
    const bool newGiven = !editNew->text().isEmpty();
    if (!oldEnabled && newGiven) {
        save();
        return;
    }
    // The check costs a hash; it is made once and only when a rule needs it.
    const bool oldMatches = passwordMatches(m_current, editOld->text());
    if (oldMatches && newGiven) {
        save();
    } else if (!oldMatches && oldEnabled) {
        uiServices().messageBox(this,
                                QStringLiteral("The old password is incorrect.  Please try again."),
                                QStringLiteral("Error"), UiServices::Ok, UiServices::NoIcon);
    } else {
        uiServices().messageBox(this, QStringLiteral("You must type in a new password."),
                                QStringLiteral("Error"), UiServices::Ok, UiServices::NoIcon);
    }
}

void TfrmMinLockPassword::save()
{
    const QString hash = hashPassword(editNew->text());
    // The settings class does not complain about a failed write; a success
    // message after one would leave the user with a password that was never
    // stored, so the failure is reported instead.
    if (!m_settings.set(SettingsKeys::OptionsMinLockPassword, hash))
        throw AppError(QStringLiteral("Cannot write the settings file %1").arg(m_settings.path()));
    m_current = hash;
    uiServices().messageBox(this, QStringLiteral("The password has been successfully changed."),
                            QStringLiteral("Success"), UiServices::Ok, UiServices::NoIcon);
    editOld->clear();
    editNew->clear();
    accept();
}

void TfrmMinLockPassword::btnCancelClick()
{
    reject();
}

void TfrmMinLockPassword::reject()
{
    editOld->clear();
    editNew->clear();
    QDialog::reject();
}
