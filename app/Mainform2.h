#pragma once

#include <QFont>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include "platform/UiServices.h"

class Editor;
class OpenRequestServer;
class QAction;
class QMenu;
class QSessionManager;
class QTabWidget;
class Settings;

// The main window: the tabs of documents and the commands on them. Each
// document is the triple (tab, editor, path) at one position of PageControl's
// tabs, Editors and FilePaths; the three always have the same length.
class TfrmMain : public QMainWindow
{
    Q_OBJECT

public:
    // `fileArgument` is the path given on the command line, or empty. The
    // window's start-up runs here; `Show` puts it on screen.
    explicit TfrmMain(const QString &fileArgument, QWidget *parent = nullptr);
    ~TfrmMain() override;

    // Shows the window as placed at start-up, then reports a command-line file
    // that could not be opened.
    void Show();

    // The first copy's main window answers second copies' open requests.
    bool ListenForOpenRequests(const QString &runtimeFolder);

    // --- Documents ---
    QTabWidget *PageControl;
    QList<Editor *> Editors;
    QStringList FilePaths;
    int UntitledCount = 0;
    bool FirstFocusDone = false;

    int ActiveIndex() const;
    Editor *ActiveEditor() const;
    // Appends a document and makes it active. With `fromFile` the text is read
    // from `path` first; when that fails AppError is thrown and nothing is created.
    void CreateDocument(const QString &caption, const QString &path, bool fromFile);
    bool IsFileOpen(const QString &path) const;

    // --- Start-up and second copies ---
    void HandleOpenRequest();
    void OpenFileByName(const QString &path);
    // The session manager's question before log-out: true lets it go on.
    bool WMQueryEndSession();

    // --- File commands ---
    void fileNewClick();
    void fileOpenClick();
    void fileSaveClick();
    void fileSaveAsClick();
    void fileCloseClick();
    void fileExitClick();
    // Set once Exit has stored the settings and the program is ending.
    bool IsExiting() const { return m_exiting; }

    // --- Editor events ---
    void MemoEnter();

    // The file dialogs' state that outlives a single use.
    QString ProposedSaveName;
    QString OpenDialogInitialFolder;
    QString SaveDialogInitialFolder;

    // Templates that new documents copy.
    QFont FontTemplate;
    int FontTemplateColor;
    int BackgroundTemplate;
    bool WordWrapTemplate = true;

    // The File menu's actions, named after their menu items.
    QMenu *file;
    QAction *fileNew;
    QAction *fileOpen;
    QAction *fileSave;
    QAction *fileSaveAs;
    QAction *fileClose;
    QAction *fileExit;

    static const QStringList FileDialogFilters;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate(const QString &fileArgument);
    void CreateMenus();
    void CreateFirstDocument(const QString &fileArgument);
    void ReadInitialFolders();
    void ReadWindowPlacement();
    void ReadViewSettings();
    void WriteSettings();
    void SaveDocumentAs(int index);
    void SaveDocument(int index);
    void ChooseFolderOf(const QString &path);
    QAction *AddCommand(QMenu *menu, const QString &caption, const QKeySequence &shortcut,
                        const QString &hint, void (TfrmMain::*handler)());
    void OnCommitDataRequest(QSessionManager &manager);

    Settings *m_settings;
    OpenRequestServer *m_openRequests = nullptr;
    bool m_startMaximized = false;
    bool m_exiting = false;
    QString m_startupError;
};
