#pragma once

#include "shared/Settings.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

// The MinLock unlock dialog: asks for the password before the main window
// comes back from the tray. Modal, without close box or system menu, created
// once, when first used, and reused. It reads the stored password each time it is
// shown, so a password changed meanwhile (by this copy or another) counts.
class TfrmUnlock : public QDialog
{
    Q_OBJECT

public:
    // `settings`: the program's settings object, which holds the password; it
    // must outlive the dialog.
    TfrmUnlock(QWidget *parent, Settings &settings);

    // Shows the dialog modally and returns true when the right password was
    // given (the dialog is then closed and its box empty). False after
    // Cancel, and at once, without a second dialog, while it is already
    // showing. The caller does the rest of the unlock: clears MinLocked, puts
    // back the normal tray picture, restores and shows the application.
    bool execute();

    // --- Handlers ---
    void FormShow();
    // Right password: clears the box and closes the dialog as accepted.
    // Otherwise "Sorry, the password is incorrect." and the dialog stays open
    // with the typed text.
    void btnUnlockClick();
    // Clears the box and closes the dialog as rejected.
    void btnCancelClick();

    // Escape and Alt+F4 end here too: they cancel, clearing the box.
    void reject() override;

    // --- Controls ---
    QLabel *labelPrompt;
    QLineEdit *editPassword;
    QPushButton *btnUnlock;
    QPushButton *btnCancel;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The program's settings object; the password is a shared key
    // (SettingsKeys::OptionsMinLockPassword), read and written on the disk at
    // the moment of use.
    Settings &m_settings;
    // The stored value read when the dialog was shown: a hash, or empty.
    QString m_expected;
};
