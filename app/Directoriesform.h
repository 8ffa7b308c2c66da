#pragma once

#include "shared/AppInfo.h"
#include "shared/Settings.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;

// The folders the open and save dialogs start in.
struct InitialFolders
{
    QString openDialog;
    QString saveDialog;
};

// The folder every "Directories" key stands for when it is missing: the
// user's home folder.
QString defaultWorkingFolder();

// The start-up choice of the two dialogs' folders: with "UseDefault" set (any
// value but 0) the fixed "OpenDefault" and "SaveDefault", otherwise
// "Current" for both, the folder the previous run ended in. A missing key
// reads as defaultWorkingFolder(); a key stored empty stays empty, which
// leaves the choice to the file dialog. A folder that no longer exists is
// passed on as it is: the file dialogs start in their own choice of folder
// then, without a message.
InitialFolders initialFoldersFromSettings(const Settings &settings);

// Stores the process's current folder as "Current", written by Exit: it is
// the folder of the last file chosen in a file dialog, or the one the
// program was started in. False when it could not be stored.
bool writeCurrentFolder(Settings &settings);

// The Default Working Directories dialog: edits the two fixed folders and
// whether the file dialogs use them. Modal, created once, when first used, and
// only shown and hidden after that, so its boxes keep their text between
// showings. It writes the settings file itself, at once, when Change is
// pressed.
class TfrmDirectories : public QDialog
{
    Q_OBJECT

public:
    // `openDialogFolder` and `saveDialogFolder` are the main window's initial
    // folders of its two file dialogs; Change sets them while the check box
    // is set. Both must outlive the dialog's use.
    // `settings` is the program's settings object; it must outlive the dialog.
    TfrmDirectories(QWidget *parent, QString &openDialogFolder, QString &saveDialogFolder,
                    Settings &settings);

    // --- Handlers ---
    // Fills the boxes from the stored folders (a box keeps its text when the
    // stored value is empty) and the check box from "UseDefault".
    void FormShow();
    // Stores both boxes as typed and the check box; with the check box set the
    // file dialogs use the two folders from now on. Closes the dialog.
    void btnChangeClick();
    // Closes the dialog; nothing is stored and nothing changes.
    void btnCancelClick();

    // --- Controls ---
    QCheckBox *chkboxUse;
    QLabel *labelSaveDir;
    QLineEdit *editSaveDir;
    QLabel *labelOpenDir;
    QLineEdit *editOpenDir;
    QPushButton *btnChange;
    QPushButton *btnCancel;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    Settings &m_settings;
    QString &m_openDialogFolder;
    QString &m_saveDialogFolder;
};
