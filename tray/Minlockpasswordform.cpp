#include "tray/Minlockpasswordform.h"

#include "platform/ErrorReport.h"
#include "platform/UiServices.h"
#include "shared/Command.h"
#include "shared/DialogPlacement.h"
#include "tray/PasswordHash.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QShowEvent>

namespace {

QLineEdit *newPasswordBox(QWidget *parent, const QString &name)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setEchoMode(QLineEdit::Password);
    box->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: %1; }")
                           .arg(int(PasswordMaskCharacter)));
    // The unlock box takes as many characters, so whatever is set here can
    // be typed there.
    box->setMaxLength(MaxPasswordLength);
    return box;
}

} // namespace

TfrmMinLockPassword::TfrmMinLockPassword(QWidget *parent, Settings &settings)
    : QDialog(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("frmMinLockPassword"));
    useDialogFont(this);
    setWindowTitle(QStringLiteral("MinLock Password"));
    // A title bar and nothing else: no close box, no system menu.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    setFixedSize(257, 121);

    labelOld = new QLabel(QStringLiteral("Old Password:"), this);
    labelOld->setObjectName(QStringLiteral("labelOld"));
    labelOld->move(8, 16);
    labelOld->adjustSize();
    editOld = newPasswordBox(this, QStringLiteral("editOld"));
    editOld->setGeometry(96, 12, 153, 21);
    labelOld->setBuddy(editOld);

    labelNew = new QLabel(QStringLiteral("New Password:"), this);
    labelNew->setObjectName(QStringLiteral("labelNew"));
    labelNew->move(8, 48);
    labelNew->adjustSize();
    editNew = newPasswordBox(this, QStringLiteral("editNew"));
    editNew->setGeometry(96, 44, 153, 21);
    labelNew->setBuddy(editNew);

    btnChange = new QPushButton(QStringLiteral("Change"), this);
    btnChange->setObjectName(QStringLiteral("btnChange"));
    btnChange->setGeometry(40, 84, 75, 25);
    btnChange->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(144, 84, 75, 25);

    setTabOrder(editOld, editNew);
    setTabOrder(editNew, btnChange);
    setTabOrder(btnChange, btnCancel);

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
