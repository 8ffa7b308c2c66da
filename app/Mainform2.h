#pragma once

#include <QFont>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <memory>

#include "DocumentSet.h"
#include "WindowPlacement.h"
#include "document/Document.h"
#include "platform/UiServices.h"
#include "shared/BuiltOnFirstUse.h"
#include "shared/MainWindowLink.h"

class ColorSwatch;
class EditCommands;
class HelpCommands;
class TextToolCommands;
class TrayCommands;
class Document;
class Editor;
class FileChangeWatch;
class RecoveryStore;
struct RecoveryRecord;
class OpenRequestServer;
class ReopenMenu;
class EncodingMenu;
class QAction;
class QLabel;
class QMenu;
class QSessionManager;
class QTabWidget;
class QToolButton;
class Settings;
class TImageList;
class TTrayIcon;
class TfrmDirectories;

// The main window: it arranges the menus, the toolbar, the tabs and the status
// bar, and runs the commands on them. The open documents and the one open path
// are the DocumentSet's (app/DocumentSet), which owns the tabs. The features
// (text tools, edit commands and their dialogs, the tray and MinLock, help)
// are objects of their own that see the window only as a MainWindowLink. The
// handlers named here forward to the part that does the work; the rest of the
// window is private, and tests reach it through those parts or by the object
// names of its actions, menus and widgets.
class TfrmMain : public QMainWindow, private MainWindowLink, private DocumentSet::Host
{
    Q_OBJECT

public:
    // `fileArgument` is the path given on the command line, or empty. The
    // window's start-up runs here; `Show` puts it on screen.
    explicit TfrmMain(const QString &fileArgument, QWidget *parent = nullptr);
    // Every file named on the command line: the first becomes the first
    // document, the others open after it in their own tabs, the last active.
    explicit TfrmMain(const QStringList &fileArguments, QWidget *parent = nullptr);
    // The same, with the program's settings object, which the window and its
    // dialogs share; it must outlive the window. Without it the window keeps
    // one of its own over the user's settings file.
    TfrmMain(const QStringList &fileArguments, Settings &settings, QWidget *parent = nullptr);
    ~TfrmMain() override;

    // Shows the window as placed at start-up, then reports a command-line file
    // that could not be opened.
    void Show();

    // The first copy's main window answers second copies' open requests:
    // those that reach `server`, or those of a server of its own listening in
    // `runtimeFolder`.
    void answerOpenRequests(OpenRequestServer *server);
    bool listenForOpenRequests(const QString &runtimeFolder);

    // --- The parts the window is made of ---
    // The open documents, their tabs and the one open path.
    DocumentSet &documentSet() const { return *m_documents; }
    // Unsaved text kept across a crash, files changed by other programs.
    RecoveryStore *recovery() const { return m_recovery.get(); }
    FileChangeWatch *fileWatch() const { return m_fileWatch; }
    // The Reopen submenu and its list of files (app/ReopenMenu); the handlers
    // forward to it.
    ReopenMenu &reopenMenu() const { return *m_reopen; }
    // Reopen With Encoding, Save In Encoding and Line Breaks.
    EncodingMenu *encodingMenu() const { return m_encodingMenu; }
    // The features.
    TextToolCommands &textToolCommands() const { return *m_textTools; }
    EditCommands &editCommands() const { return *m_editCommands; }
    TrayCommands &trayCommands() const { return *m_tray; }
    HelpCommands &helpCommands() const { return *m_help; }

    // --- Documents (app/DocumentSet) ---
    QList<Editor *> Editors() const;
    QStringList FilePaths() const;
    Document *CreateDocument(const QString &caption, const QString &path, bool fromFile);
    bool IsFileOpen(const QString &path) const;

    // --- Unsaved text kept across a crash ---
    // Offers the unsaved text that copies which ended without Exit left
    // behind, once, right after start-up.
    void offerRecovery();
    // Writes the recovery file of every document with unsaved text now and
    // waits until they are on disk, so the next start offers the text back;
    // nothing is saved and nothing asked. The end by SIGTERM or SIGHUP, and
    // a log-out that allows no questions.
    void keepUnsavedText();

    // --- Start-up and second copies ---
    // `paths` are the files the request carries; without them the path is
    // taken from the settings file's hand-off slot.
    void HandleOpenRequest(const QStringList &paths = {});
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
    bool isExiting() const { return m_exiting; }

    // --- Reopen menu ---
    void AddToHistory(const QString &path) override;
    void RebuildReopenMenu();
    void ReopenItemClick(const QString &path);
    void RemoveObsoleteClick();
    void RemoveAllClick();

    void optionsDefaultWorkingDirectoriesClick();

    // --- Printing ---
    void filePrintClick();
    void btnPrintClick();

    // --- Notification area and MinLock (tray/TrayCommands, which keeps the
    // MinLocked flag) ---
    void HideToTray();
    void MinimizeToTray();
    void AppRestore();
    void RestoreFromTray();
    void restoreClick();
    void TrayIconLeftBtnDblClick();
    void btnMinLockClick();
    void optionsMinLockPasswordClick();

    // --- Help (tray/HelpCommands) ---
    void helpReadMeClick();
    void helpAboutClick();
    void btnHelpClick();

    // --- Editor events ---
    void MemoEnter();
    void MemoSelectionChange();
    void MemoKeyUp();
    void MemoMouseDown();
    // Writes the active editor's caret line and column into status panel 1.
    void ShowCaretPosition();

    // --- View state ---
    void optionsWordWrapClick();
    void optionsFontChangeClick();
    void colorsFontClick();
    void colorsBackgroundClick();
    void viewToolbarClick();

    // --- Edit commands (editing/EditCommands) ---
    void editClick();
    void PopupMenuRightClickPopup();
    void editUndoClick();
    void editCutClick();
    void editCopyClick();
    void editPasteClick();
    void editSelectAllClick();
    void editReplaceClick();
    void editGotoClick();

    // --- Text tools (texttools/TextToolCommands) ---
    void toolsCleanupClick();
    void wordcount5LettersClick();
    void wordcountEachWordClick();
    void toolsSortClick();
    void programmingLinesOfCodeClick();
    void programmingHTMLSkeletonClick();
    void programmingWebReadyCodeClick();
    void insertDateClick();
    void dateLongClick();
    void insertTimeClick();
    void timeLongClick();
    void dateandtimeShortClick();
    void dateandtimeLongClick();
    void btnDateAndTimeClick();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The documents as the window's commands reach them (app/DocumentSet).
    QList<Document *> documents() const;
    Document *document(int index) const;
    Document *activeDocument() const override;
    int activeIndex() const;
    Editor *activeEditor() const;
    bool openDocument(const QString &path) override;
    // The active document's encoding and line-break style, in the status
    // bar's last panel ("Shift_JIS, CR LF").
    void showEncoding();

    // The features' menus and the tray's icon, read where they are kept.
    QMenu *PopupMenuHelp() const;
    TTrayIcon *TrayIcon() const;
    TImageList *ImageList() const;
    QMenu *PopupMenuRightClick() const;
    QMenu *PopupMenuDateAndTime() const;

    void FormCreate(const QString &fileArgument);
    // The window's own menus, File, View and Options, declared as tables
    // (shared/MenuTable), with the features' menus between and after them.
    void createMenus();
    // File > Reopen, and the encoding commands of the File menu.
    void createReopenMenu(QMenu *fileMenu);
    void createEncodingMenu(QMenu *fileMenu);
    // The features and their menus (app/FeatureCommands.cpp); the window's
    // menu items of the same names are read from them.
    void createEditMenu();
    void createToolMenus();
    void createTrayIcon();
    void createHelpMenus();
    void createFeatureDialogs();
    // The main window's close request: hides the program instead, where the
    // desktop has a notification area to bring it back from.
    bool FormCloseQuery();

    // What the features may ask of the window.
    QWidget *mainWindow() const override;
    QAction *addCommand(QMenu *menu, const QString &name, const QString &caption,
                        const QKeySequence &shortcut, const QString &hint,
                        std::function<void()> handler) override;
    void showCaretPosition() override;
    void exitProgram() override;
    // Opens a toolbar button's popup menu at the button's right edge.
    void popupAtRightEdge(QMenu *menu, const QToolButton *button);
    void createToolbar();
    void createStatusBar();
    // What the document set asks of the window.
    QWidget *dialogParent() override;
    DocumentSet::Look newDocumentLook() const override;
    void connectDocument(Document *document) override;
    void openDroppedFiles(const QStringList &paths);
    QToolButton *addToolButton(const QString &name, int left, const QString &hint,
                               void (TfrmMain::*handler)());
    void createFirstDocument(const QString &fileArgument);
    void readInitialFolders();
    void readWindowPlacement();
    // Moves and sizes the window to the stored placement as it fits the
    // screens, `frame` being the frame the desktop puts around it.
    void placeOnScreens(const QMargins &frame);
    void readViewSettings();
    void writeSettings();
    // The Save As dialog as this window sets it up, proposing the document
    // set's proposed save name.
    SaveAsDialog saveAsDialog();
    void chooseFolderOf(const QString &path);
    void onCommitDataRequest(QSessionManager &manager);
    // The session manager ends the program: what Exit stores is stored, the
    // unsaved text is kept for the next start, and nothing is asked.
    void endSession();

    // The first focus of the run, which takes the changed state from the
    // active document once.
    bool FirstFocusDone = false;

    // The file dialogs' state that outlives a single use.
    QString openDialogInitialFolder;
    QString saveDialogInitialFolder;

    // The font template that new documents copy (the font dialog's font and
    // its colour); the background and word-wrap templates are the swatch
    // shapeBackgroundColor and the check mark of optionsWordWrap.
    QFont fontTemplate;
    int fontTemplateColor;

    // The two commands whose check marks hold the toolbar's visibility and
    // the word-wrap template.
    QAction *viewToolbar = nullptr;
    QAction *optionsWordWrap = nullptr;

    // The toolbar panel and its controls.
    QWidget *Toolbar;
    QToolButton *btnDateAndTime = nullptr;
    QToolButton *btnHelp = nullptr;
    QToolButton *btnMinLock = nullptr;
    ColorSwatch *shapeFontColor;
    ColorSwatch *shapeBackgroundColor;

    // The default folders dialog, created once, the first time it is used.
    // The features' dialogs are theirs: About and ReadMe in helpCommands(), Go To Line,
    // Replace and Print in editCommands(), unlock and MinLock password in
    // trayCommands().
    BuiltOnFirstUse<TfrmDirectories> frmDirectories;

    static const QStringList FileDialogFilters;

    TextToolCommands *m_textTools = nullptr;
    EditCommands *m_editCommands = nullptr;
    TrayCommands *m_tray = nullptr;
    HelpCommands *m_help = nullptr;
    ReopenMenu *m_reopen = nullptr;
    DocumentSet *m_documents = nullptr;
    EncodingMenu *m_encodingMenu = nullptr;

    TfrmMain(const QStringList &fileArguments, std::unique_ptr<Settings> ownSettings,
             Settings *settings, QWidget *parent);

    std::unique_ptr<Settings> m_ownSettings;
    Settings *m_settings;
    std::unique_ptr<RecoveryStore> m_recovery;
    class FileWatchHost;
    std::unique_ptr<FileWatchHost> m_fileWatchHost;
    FileChangeWatch *m_fileWatch = nullptr;
    OpenRequestServer *m_openRequests = nullptr;
    QLabel *m_statusPanels[4];
    QColor m_colorDialogFont;
    QColor m_colorDialogBackground;
    bool m_startMaximized = false;
    // The bounds from the settings file (the built-in ones for a maximised
    // start), as stored.
    WindowPlacement m_placement;
    bool m_exiting = false;
    QStringList m_startupErrors;
    // What the user is to hear about private folders that cannot be used.
    QStringList m_folderNotes;
    // Files handed over by second copies, waiting to be opened in order.
    QStringList m_pendingOpens;
    bool m_handlingOpenRequests = false;
    // What the copy behind the next open request passed to let this window
    // come to the front.
    QString m_activationToken;
};
