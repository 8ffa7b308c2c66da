#include "Directoriesform.h"

#include "platform/ErrorReport.h"
#include "platform/NativePath.h"
#include "shared/Command.h"
#include "shared/DialogLayout.h"

#include <QCheckBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

using namespace SettingsKeys;

QString defaultWorkingFolder()
{
    return QDir::homePath();
}

InitialFolders initialFoldersFromSettings(const Settings &settings)
{
    const QString fallback = defaultWorkingFolder();
    const QString current = settings.readString(DirectoriesCurrent, fallback);
    const QString saveDefault = settings.readString(DirectoriesSaveDefault, fallback);
    const QString openDefault = settings.readString(DirectoriesOpenDefault, fallback);
    if (settings.get(DirectoriesUseDefault))
        return {openDefault, saveDefault};
    return {current, current};
}

bool writeCurrentFolder(Settings &settings)
{
    return settings.writeString(DirectoriesCurrent, currentFolder());
}

TfrmDirectories::TfrmDirectories(QWidget *parent, QString &openDialogFolder,
                                 QString &saveDialogFolder, Settings &settings)
    : QDialog(parent), m_settings(settings), m_openDialogFolder(openDialogFolder),
      m_saveDialogFolder(saveDialogFolder)
{
    // Created in tab order, so the focus chain is right from the start; the
    // labels take no focus. Neither button is the dialog's default: Enter in
    // a box presses nothing.
    buildDialog(this,
                {"frmDirectories", QStringLiteral("Default Working Directories"), QSize(258, 188),
                 true, Qt::CustomizeWindowHint | Qt::WindowTitleHint},
                {
                    {labelSaveDir, "labelSaveDir", QStringLiteral("Save Directory:"), at(24, 60),
                     ControlOptions(), nullptr, "editSaveDir"},
                    {editSaveDir, "editSaveDir", QString(), at(112, 56, 121, 21)},
                    {labelOpenDir, "labelOpenDir", QStringLiteral("Open Directory:"), at(24, 100),
                     ControlOptions(), nullptr, "editOpenDir"},
                    {editOpenDir, "editOpenDir", QString(), at(112, 96, 121, 21)},
                    {btnChange, "btnChange", QStringLiteral("Change"), at(48, 136, 75, 25),
                     ControlOption::NoDefault},
                    {btnCancel, "btnCancel", QStringLiteral("Cancel"), at(136, 136, 75, 25),
                     ControlOption::NoDefault},
                    {chkboxUse, "chkboxUse", QStringLiteral("Use Default Directories"), at(24, 24)},
                },
                {"editSaveDir", "editOpenDir", "btnChange", "btnCancel", "chkboxUse"});

    connectCommand(btnChange, &QPushButton::clicked, this, [this] { btnChangeClick(); });
    connectCommand(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

void TfrmDirectories::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TfrmDirectories::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // There is no cancel button: Esc leaves the dialog open.
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter presses the button that has the focus, as Space does, and
        // nothing anywhere else.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            if (focusWidget() == btnChange || focusWidget() == btnCancel)
                static_cast<QPushButton *>(focusWidget())->click();
        }
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void TfrmDirectories::FormShow()
{
    const QString saveDefault = m_settings.readString(DirectoriesSaveDefault, QString());
    const QString openDefault = m_settings.readString(DirectoriesOpenDefault, QString());
    const bool useDefault = m_settings.get(DirectoriesUseDefault);
    if (!saveDefault.isEmpty())
        editSaveDir->setText(saveDefault);
    if (!openDefault.isEmpty())
        editOpenDir->setText(openDefault);
    chkboxUse->setChecked(useDefault);
}

void TfrmDirectories::btnChangeClick()
{
    const QString saveFolder = editSaveDir->text();
    const QString openFolder = editOpenDir->text();
    // Stored as typed: an empty box or a folder that does not exist is the
    // user's choice, and the file dialogs cope with both.
    m_settings.writeString(DirectoriesSaveDefault, saveFolder);
    m_settings.writeString(DirectoriesOpenDefault, openFolder);
    if (chkboxUse->isChecked()) {
        m_settings.set(DirectoriesUseDefault, true);
        m_openDialogFolder = openFolder;
        m_saveDialogFolder = saveFolder;
    } else {
        // The dialogs keep their folders for this run; from the next start on
        // they begin in "Current".
        m_settings.set(DirectoriesUseDefault, false);
    }
    // The dialog owns these values and stores them when it acts, not at Exit.
    m_settings.flush();
    accept();
}

void TfrmDirectories::btnCancelClick()
{
    reject();
}
