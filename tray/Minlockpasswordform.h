#pragma once

#include "shared/Settings.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

// The MinLock password dialog (Options menu): sets the password, or changes
// it after the old one is given. Modal, without close box or system menu,
// created once, when first used, and reused. A password, once set, can be changed
// but not removed.
class TfrmMinLockPassword : public QDialog
{
    Q_OBJECT

public:
    // `settings`: the program's settings object, which holds the password; it
    // must outlive the dialog.
    TfrmMinLockPassword(QWidget *parent, Settings &settings);

    // Shows the dialog modally; true when a new password was stored.
    bool execute();

    // --- Handlers ---
    // Reads the stored password; with none set the old-password box is
    // disabled and takes the menu colour.
    void FormShow();
    // The rules, tried in this order:
    //  1. no password set and a new one typed: save;
    //  2. the right old password and a new one typed: save;
    //  3. a wrong old password (box enabled): "The old password is
    //     incorrect.  Please try again.";
    //  4. no new password: "You must type in a new password.".
    // Saving stores the new password's hash, says so, clears both boxes and
    // closes the dialog. Throws AppError when the settings file cannot be
    // written; nothing is then claimed and the dialog stays as it was.
    void btnChangeClick();
    // Clears both boxes and closes the dialog.
    void btnCancelClick();

    // Escape and Alt+F4 end here too: they cancel, clearing both boxes.
    void reject() override;

    // --- Controls ---
    QLabel *labelOld;
    QLabel *labelNew;
    QLineEdit *editOld;
    QLineEdit *editNew;
    QPushButton *btnChange;
    QPushButton *btnCancel;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void save();

    // The program's settings object; the password is a shared key
    // (SettingsKeys::OptionsMinLockPassword), read and written on the disk at
    // the moment of use.
    Settings &m_settings;
    // The stored value read when the dialog was shown: a hash, or empty.
    QString m_current;
};
