#include "tray/Unlockform.h"

#include "platform/ErrorReport.h"
#include "platform/UiServices.h"
#include "shared/Command.h"
#include "shared/DialogLayout.h"
#include "tray/PasswordHash.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

TfrmUnlock::TfrmUnlock(QWidget *parent, Settings &settings) : QDialog(parent), m_settings(settings)
{
    // A title bar and nothing else: no close box, no system menu. The lock
    // is left through the password or Cancel, never by a stray click.
    buildDialog(this,
                {"frmUnlock", QStringLiteral("MinLock Password"), QSize(265, 100), true,
                 Qt::CustomizeWindowHint | Qt::WindowTitleHint},
                {
                    {labelPrompt, "labelPrompt",
                     QStringLiteral("Please enter password to unlock Vellumnote:"), at(8, 12),
                     ControlOptions(), nullptr, "editPassword"},
                    {editPassword, "editPassword", QString(), at(8, 32, 249, 21)},
                    {btnUnlock, "btnUnlock", QStringLiteral("Unlock"), at(48, 66, 75, 25),
                     ControlOption::DefaultButton},
                    {btnCancel, "btnCancel", QStringLiteral("Cancel"), at(142, 66, 75, 25)},
                },
                {"editPassword", "btnUnlock", "btnCancel"});
    editPassword->setEchoMode(QLineEdit::Password);
    editPassword->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: %1; }")
                                    .arg(int(PasswordMaskCharacter)));
    editPassword->setMaxLength(MaxPasswordLength);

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
    // A spontaneous event comes from the window system, for instance when a minimised window is
    // restored; only a show made by the program reads the password again and moves the focus.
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
