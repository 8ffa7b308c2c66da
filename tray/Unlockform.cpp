#include "tray/Unlockform.h"

#include "platform/ErrorReport.h"
#include "platform/UiServices.h"
#include "shared/Command.h"
#include "shared/DialogPlacement.h"
#include "tray/PasswordHash.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

TfrmUnlock::TfrmUnlock(QWidget *parent, Settings &settings) : QDialog(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("frmUnlock"));
    useDialogFont(this);
    setWindowTitle(QStringLiteral("MinLock Password"));
    // A title bar and nothing else: no close box, no system menu. The lock
    // is left through the password or Cancel, never by a stray click.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    setFixedSize(265, 100);

    labelPrompt = new QLabel(QStringLiteral("Please enter password to unlock Vellumnote:"), this);
    labelPrompt->setObjectName(QStringLiteral("labelPrompt"));
    labelPrompt->move(8, 12);
    labelPrompt->adjustSize();

    editPassword = new QLineEdit(this);
    editPassword->setObjectName(QStringLiteral("editPassword"));
    editPassword->setGeometry(8, 32, 249, 21);
    editPassword->setEchoMode(QLineEdit::Password);
    editPassword->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: %1; }")
                                    .arg(int(PasswordMaskCharacter)));
    editPassword->setMaxLength(MaxPasswordLength);
    labelPrompt->setBuddy(editPassword);

    btnUnlock = new QPushButton(QStringLiteral("Unlock"), this);
    btnUnlock->setObjectName(QStringLiteral("btnUnlock"));
    btnUnlock->setGeometry(48, 66, 75, 25);
    btnUnlock->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(142, 66, 75, 25);

    setTabOrder(editPassword, btnUnlock);
    setTabOrder(btnUnlock, btnCancel);

    connectCommand(btnUnlock, &QPushButton::clicked, this, [this] { btnUnlockClick(); });
    connectCommand(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

bool TfrmUnlock::execute()
{
    // A second request (a tray double-click, an open request of a second
    // copy) while the dialog is up must not open it again.
    if (isVisible())
        return false;
    return exec() == QDialog::Accepted;
}

void TfrmUnlock::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TfrmUnlock::FormShow()
{
    m_expected = m_settings.get(SettingsKeys::OptionsMinLockPassword);
    editPassword->setFocus();
}

void TfrmUnlock::btnUnlockClick()
{
    if (!passwordMatches(m_expected, editPassword->text())) {
        uiServices().messageBox(this, QStringLiteral("Sorry, the password is incorrect."),
                                QStringLiteral("Incorrect Password"), UiServices::Ok,
                                UiServices::NoIcon);
        return;
    }
    editPassword->clear();
    accept();
}

void TfrmUnlock::btnCancelClick()
{
    reject();
}

void TfrmUnlock::reject()
{
    editPassword->clear();
    QDialog::reject();
}
