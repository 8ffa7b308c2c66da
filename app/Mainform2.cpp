#include "Mainform2.h"
#include "EncodingMenu.h"
#include "ReopenMenu.h"

#include "Directoriesform.h"
#include "FileTypeRegistration.h"
#include "ToolbarIcons.h"
#include "ViewSettings.h"
#include "WindowPlacement.h"
#include "document/DocumentRules.h"
#include "platform/AbsolutePath.h"
#include "platform/AtomicFile.h"
#include "platform/ColorValue.h"
#include "platform/Editor.h"
#include "platform/ErrorReport.h"
#include "platform/InstanceLock.h"
#include "platform/NativePath.h"
#include "platform/OpenRequestChannel.h"
#include "platform/WindowActivation.h"
#include "platform/XdgDesktopIntegration.h"
#include "recovery/DocumentSafety.h"
#include "recovery/FileChangeWatch.h"
#include "recovery/InterruptedSaveOffer.h"
#include "recovery/RecoveryOffer.h"
#include "recovery/RecoveryStore.h"
#include "shared/AppInfo.h"
#include "shared/ColorSwatch.h"
#include "shared/Command.h"
#include "shared/DialogPlacement.h"
#include "shared/MenuTable.h"
#include "shared/Settings.h"
#include "tray/ProgramPictures.h"
#include "tray/TrayCommands.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSessionManager>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <utility>

using namespace SettingsKeys;

const QStringList TfrmMain::FileDialogFilters = {
    QStringLiteral("Text Files (*.txt)"),
    QStringLiteral("INI Files (*.ini)"),
    QStringLiteral("Log Files (*.log)"),
    QStringLiteral("Source Code (*.pas, *.dpr, *.h, *.hpp, *.c, *.cpp, *.vbs, *.js)"),
    QStringLiteral("HTML Files (*.html, *.htm, *.shtm, *.shtml)"),
    QStringLiteral("Batch Files (*.bat)"),
    QStringLiteral("All Files (*.*)"),
};

namespace {

// The status bar's panels side by side at their own widths, the first at the
// left; the row may be narrower than they are, and then those on the right
// are cut off at its edge instead of being pushed over one another.
class StatusPanelRow : public QWidget
{
public:
    static constexpr int Gap = 2;

    StatusPanelRow() { setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); }

    QSize sizeHint() const override
    {
        int width = 0;
        int height = 0;
        for (const QWidget *panel : panels()) {
            width += panel->width() + Gap;
            height = std::max(height, panel->sizeHint().height());
        }
        return {width, height};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        int x = 0;
        for (QWidget *panel : panels()) {
            panel->setGeometry(x, 0, panel->width(), height());
            x += panel->width() + Gap;
        }
    }

private:
    QList<QWidget *> panels() const
    {
        return findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    }
};

constexpr int AllFilesFilter = 6;
constexpr int TextFilesFilter = 0;

// Where the window goes when it is restored from the maximised state it was
// started in.
constexpr int BuiltInLeft = 268;
constexpr int BuiltInTop = 124;
constexpr int BuiltInWidth = 710;
constexpr int BuiltInHeight = 506;

const QString UnsafeFolderCaption = QStringLiteral("Folder Not Safe");

// What the user is told when the recovery folder cannot be used; empty when
// it can.
QString recoveryFolderNote(const PrivateFolder &folder)
{
    if (folder.refused.isEmpty())
        return {};
    const QString problem = QStringLiteral("Folder ") + folder.refused +
                            QStringLiteral(" cannot be used for unsaved text: ") + folder.reason +
                            QStringLiteral(".  ");
    if (folder.isFallback())
        return problem + QStringLiteral("Unsaved text is kept in ") + folder.path +
               QStringLiteral(" instead.");
    return problem + QStringLiteral("No other private folder could be made, so unsaved text is "
                                    "not kept: it is lost if Vellumnote does not end normally.");
}

// The same for the runtime folder, where copies find the running one.
QString runtimeFolderNote(const PrivateFolder &folder)
{
    if (folder.refused.isEmpty())
        return {};
    const QString problem = QStringLiteral("Folder ") + folder.refused +
                            QStringLiteral(" cannot be used to find the running copy of "
                                           "Vellumnote: ") +
                            folder.reason + QStringLiteral(".  ");
    if (folder.isFallback())
        return problem + QStringLiteral("Folder ") + folder.path +
               QStringLiteral(" is used instead.");
    return problem + QStringLiteral("No other private folder could be made, so files opened while "
                                    "Vellumnote runs open in a window of their own.");
}

} // namespace

// What the watch on the documents' files needs of the window.
class TfrmMain::FileWatchHost : public FileChangeWatch::Host
{
public:
    explicit FileWatchHost(TfrmMain *window) : m_window(window) {}
    int documentCount() const override { return m_window->m_documents->PageControl()->count(); }
    Document *document(int index) const override { return m_window->document(index); }
    void showDocument(int index) override
    {
        m_window->m_documents->PageControl()->setCurrentIndex(index);
    }
    // In the program: it is the active one (the user is not in another
    // program), and none of its windows is a modal dialog.
    bool userIsPresent() const override
    {
        return m_window->isVisible() && !m_window->isMinimized() &&
               !m_window->m_tray->MinLocked() &&
               QGuiApplication::applicationState() == Qt::ApplicationActive &&
               !QApplication::activeModalWidget() && !m_window->isExiting();
    }
    QWidget *dialogParent() override { return m_window; }

private:
    TfrmMain *m_window;
};

TfrmMain::TfrmMain(const QString &fileArgument, QWidget *parent)
    : TfrmMain(fileArgument.isEmpty() ? QStringList() : QStringList{fileArgument}, parent)
{
}

TfrmMain::TfrmMain(const QStringList &fileArguments, QWidget *parent)
    : TfrmMain(fileArguments, std::make_unique<Settings>(), nullptr, parent)
{
}

TfrmMain::TfrmMain(const QStringList &fileArguments, Settings &settings, QWidget *parent)
    : TfrmMain(fileArguments, nullptr, &settings, parent)
{
}

TfrmMain::TfrmMain(const QStringList &fileArguments, std::unique_ptr<Settings> ownSettings,
                   Settings *settings, QWidget *parent)
    : QMainWindow(parent), fontTemplateColor(ColorValue::Black),
      m_ownSettings(std::move(ownSettings)), m_settings(settings ? settings : m_ownSettings.get()),
      m_fileWatchHost(std::make_unique<FileWatchHost>(this)), m_colorDialogFont(Qt::black),
      m_colorDialogBackground(ColorValue::toColor(ColorValue::SystemWindow))
{
    // The private folders, and what to tell the user about one that cannot be
    // used; told once the window is on screen.
    const PrivateFolder recoveryFolder = RecoveryFile::folderChoice();
    m_recovery = std::make_unique<RecoveryStore>(recoveryFolder.path);
    for (const QString &note :
         {recoveryFolderNote(recoveryFolder), runtimeFolderNote(instanceRuntimeFolderChoice())}) {
        if (!note.isEmpty())
            m_folderNotes << note;
    }
    // Saves written in place note their backups there, and keep there the
    // old contents of files whose folder takes no backup.
    AtomicFile::setRecoveryFolder(m_recovery->isAvailable() ? m_recovery->folder() : QString());
    m_fileWatch = new FileChangeWatch(*m_fileWatchHost, this);
    m_fileWatch->checkOnActivationOf(this);
    m_documents = new DocumentSet(*this, m_recovery.get(), m_fileWatch, this);
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(AppInfo::ApplicationTitle);
    connect(m_documents->PageControl(), &QTabWidget::currentChanged, this, [this](int index) {
        if (Document *page = document(index); page && isVisible())
            page->setFocus();
        showEncoding();
        m_fileWatch->checkSoon();
    });
    connect(qApp, &QGuiApplication::commitDataRequest, this, &TfrmMain::onCommitDataRequest,
            Qt::DirectConnection);
    qApp->installEventFilter(this);
    createMenus();
    createTrayIcon();
    createToolbar();
    createStatusBar();

    auto *centre = new QWidget;
    auto *layout = new QVBoxLayout(centre);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bevel = new QFrame;
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setFixedHeight(2);
    layout->addWidget(bevel);
    layout->addWidget(Toolbar);
    layout->addWidget(m_documents->PageControl(), 1);
    setCentralWidget(centre);

    FormCreate(fileArguments.value(0));
    // The other windows, each created once, when first used, and only shown
    // and hidden later.
    createFeatureDialogs();
    frmDirectories.setBuild([this] {
        return new TfrmDirectories(this, openDialogInitialFolder, saveDialogInitialFolder,
                                   *m_settings);
    });

    // Every further file named on the command line opens in its own tab, in
    // order, the last one active; what cannot be opened is reported once the
    // window is on screen.
    for (qsizetype i = 1; i < fileArguments.size(); ++i) {
        const QString path = absoluteFilePath(fileArguments.at(i));
        if (IsFileOpen(path))
            continue; // named twice: one tab, and nothing to say about it
        try {
            openDocument(path);
        } catch (const std::exception &error) {
            m_startupErrors << QString::fromUtf8(error.what());
        }
    }
    setAcceptDrops(true);
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::createMenus()
{
    // The menu bar from left to right: File, the features' Edit, View,
    // Options, then the features' Tools to Help. File > Reopen and the
    // encoding commands are parts of their own, placed among File's rows.
    QMenu *file = addMenu(menuBar(), "file", QStringLiteral("&File"));
    addMenuCommands(*this, file, this,
                    {
                        {nullptr, "fileNew", "&New", QKeySequence(Qt::CTRL | Qt::Key_N),
                         "New|Open a new file for typing", &TfrmMain::fileNewClick},
                        {nullptr, "fileOpen", "&Open...", QKeySequence(Qt::CTRL | Qt::Key_O),
                         "Open|Open an existing file for editng", &TfrmMain::fileOpenClick},
                    });
    createReopenMenu(file);
    addMenuCommands(
        *this, file, this,
        {
            {nullptr, "fileSave", "&Save", QKeySequence(Qt::CTRL | Qt::Key_S),
             "Save|Save the current file to disk", &TfrmMain::fileSaveClick},
            {nullptr, "fileSaveAs", "Save &As...", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S),
             "Save As|Save the current file to disk with a different name",
             &TfrmMain::fileSaveAsClick},
            {nullptr, "fileClose", "&Close", QKeySequence(Qt::CTRL | Qt::Key_F4),
             "Close|Close the current file", &TfrmMain::fileCloseClick},
            {},
        });
    createEncodingMenu(file);
    addMenuCommands(*this, file, this,
                    {
                        {},
                        {nullptr, "filePrint", "&Print...", QKeySequence(Qt::CTRL | Qt::Key_P),
                         "Print|Print the current file", &TfrmMain::filePrintClick},
                        {},
                        {nullptr, "fileExit", "E&xit", QKeySequence(), "Exit|Exit Vellumnote",
                         &TfrmMain::fileExitClick},
                    });

    createEditMenu();

    QMenu *view = addMenu(menuBar(), "view", QStringLiteral("&View"));
    addMenuCommands(*this, view, this,
                    {
                        {&viewToolbar, "viewToolbar", "&Toolbar", QKeySequence(Qt::Key_F2),
                         "Hide or show the toolbar", &TfrmMain::viewToolbarClick, nullptr, true},
                    });

    QMenu *options = addMenu(menuBar(), "options", QStringLiteral("&Options"));
    QMenu *optionsColors = nullptr;
    addMenuCommands(
        *this, options, this,
        {
            {&optionsWordWrap, "optionsWordWrap", "&Word Wrap", QKeySequence(Qt::CTRL | Qt::Key_W),
             "Word Wrap|Toggle word wrap on/off", &TfrmMain::optionsWordWrapClick, nullptr, true},
            {nullptr, "optionsFontChange", "&Font Type/Size/Style...", QKeySequence(),
             "Font Type/Size/Style|Change the type, size, or style of the text",
             &TfrmMain::optionsFontChangeClick},
            {nullptr, "optionsColors", "&Colors", QKeySequence(), nullptr, nullptr, &optionsColors},
            {nullptr, "optionsMinLockPassword", "&MinLock Password", QKeySequence(),
             "MinLock Password|Change the MinLock password",
             &TfrmMain::optionsMinLockPasswordClick},
            {nullptr, "optionsDefaultWorkingDirectories", "&Default Working Directories",
             QKeySequence(), nullptr, &TfrmMain::optionsDefaultWorkingDirectoriesClick},
        });
    addMenuCommands(
        *this, optionsColors, this,
        {
            {nullptr, "colorsFont", "&Font...", QKeySequence(), "Font|Change the color of the text",
             &TfrmMain::colorsFontClick},
            {nullptr, "colorsBackground", "&Background...", QKeySequence(),
             "Background|Change the color of the background", &TfrmMain::colorsBackgroundClick},
        });

    createToolMenus();
    createHelpMenus();
}

void TfrmMain::createReopenMenu(QMenu *fileMenu)
{
    m_reopen = new ReopenMenu(*this, fileMenu);
}

void TfrmMain::createEncodingMenu(QMenu *fileMenu)
{
    m_encodingMenu = new EncodingMenu(*this, fileMenu, [this] { return saveAsDialog(); });
}

QToolButton *TfrmMain::addToolButton(const QString &name, int left, const QString &hint,
                                     void (TfrmMain::*handler)())
{
    auto *button = new QToolButton(Toolbar);
    button->setObjectName(name);
    button->setGeometry(left, 8, 25, 25);
    button->setAutoRaise(true);
    const qsizetype bar = hint.indexOf('|');
    const QString shortHint = bar < 0 ? hint : hint.left(bar);
    button->setToolTip(shortHint);
    button->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
    button->setAccessibleName(shortHint);
    button->setFocusPolicy(Qt::NoFocus);
    connectCommand(button, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
    return button;
}

void TfrmMain::popupAtRightEdge(QMenu *menu, const QToolButton *button)
{
    // The buttons are 25 pixels wide: the menu opens at the right edge,
    // close to the top.
    menu->popup(Toolbar->mapToGlobal(QPoint(button->x() + 25, button->y() + 1)));
}

void TfrmMain::createToolbar()
{
    Toolbar = new QWidget;
    Toolbar->setObjectName(QStringLiteral("Toolbar"));
    Toolbar->setFixedHeight(39);
    // `button` is where the window keeps a button it reads later (those that
    // open a menu at their edge, and MinLock's); the others need nothing more.
    struct Button
    {
        QToolButton *TfrmMain::*button;
        const char *name;
        const char *icon;
        int left;
        const char *hint;
        void (TfrmMain::*handler)();
    };
    const Button buttons[] = {
        {nullptr, "btnNew", "new", 8, "New|Open a new, blank file for typing",
         &TfrmMain::fileNewClick},
        {nullptr, "btnOpen", "open", 32, "Open|Open an existing file for editing",
         &TfrmMain::fileOpenClick},
        {nullptr, "btnSave", "save", 56, "Save|Save the current file", &TfrmMain::fileSaveClick},
        {nullptr, "btnClose", "close", 80, "Close|Close the current file and open a new file",
         &TfrmMain::fileCloseClick},
        {nullptr, "btnPrint", "print", 112, "Print|Print the file or change printer settings",
         &TfrmMain::btnPrintClick},
        {nullptr, "btnUndo", "undo", 168, "Undo|Undo the last operation", &TfrmMain::editUndoClick},
        {nullptr, "btnCut", "cut", 200, "Cut|Cut the selected text onto the clipboard",
         &TfrmMain::editCutClick},
        {nullptr, "btnCopy", "copy", 224, "Copy|Copy the selected text to the clipboard",
         &TfrmMain::editCopyClick},
        {nullptr, "btnPaste", "paste", 248,
         "Paste|Paste text from the clipboard into the current file", &TfrmMain::editPasteClick},
        {nullptr, "btnReplace", "replace", 280,
         "Find and Replace|Find and replace text within the file", &TfrmMain::editReplaceClick},
        {nullptr, "btnGoto", "goto", 304, "Go To Line|Go to a certain line in the file",
         &TfrmMain::editGotoClick},
        {nullptr, "btnFont", "font", 360,
         "Font Type/Size/Style|Change the font type, size, or style",
         &TfrmMain::optionsFontChangeClick},
        {&TfrmMain::btnDateAndTime, "btnDateAndTime", "datetime", 464,
         "Insert Date/Time|Insert the date, time, or both into the document",
         &TfrmMain::btnDateAndTimeClick},
        {&TfrmMain::btnHelp, "btnHelp", "help", 520, "Help|View information about Vellumnote",
         &TfrmMain::btnHelpClick},
        {&TfrmMain::btnMinLock, "btnMinLock", "minlock", 576,
         "MinLock|MinLock Vellumnote for security", &TfrmMain::btnMinLockClick},
    };
    for (const Button &b : buttons) {
        QToolButton *button = addToolButton(QString::fromLatin1(b.name), b.left,
                                            QString::fromUtf8(b.hint), b.handler);
        button->setIcon(toolbarIcon(QString::fromLatin1(b.icon)));
        if (b.button)
            this->*b.button = button;
    }
    // The one button without a tooltip; its long hint still reaches the
    // status bar.
    btnMinLock->setToolTip(QString());
    btnMinLock->setIcon(ProgramPictures::padlockIcon());

    // The two swatches overlap: the text colour sits up and to the left, in
    // front of the background colour.
    shapeBackgroundColor = new ColorSwatch(Toolbar);
    shapeBackgroundColor->setObjectName(QStringLiteral("shapeBackgroundColor"));
    shapeBackgroundColor->move(407, 8);
    shapeFontColor = new ColorSwatch(Toolbar);
    shapeFontColor->setObjectName(QStringLiteral("shapeFontColor"));
    shapeFontColor->move(392, 4);
    const auto setHint = [](ColorSwatch *swatch, const QString &shortHint,
                            const QString &longHint) {
        swatch->setToolTip(shortHint);
        swatch->setStatusTip(longHint);
        swatch->setAccessibleName(shortHint);
    };
    setHint(shapeFontColor, QStringLiteral("Text/Foreground"),
            QStringLiteral("Change the color of the text"));
    setHint(shapeBackgroundColor, QStringLiteral("Background"),
            QStringLiteral("Change the color of the background"));
    connectCommand(shapeFontColor, &ColorSwatch::pressed, this, [this] { colorsFontClick(); });
    connectCommand(shapeBackgroundColor, &ColorSwatch::pressed, this,
                   [this] { colorsBackgroundClick(); });
}

void TfrmMain::createStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("statusbar"));
    bar->setSizeGripEnabled(true);
    // The three panels the window always had keep their widths and lie side
    // by side whatever the window's width: in a narrow window those on the
    // right are cut off at its edge, never drawn over each other. The last
    // panel, the document's encoding and line breaks, comes after them at the
    // right end of the bar, where it stays in sight.
    auto *panels = new StatusPanelRow;
    const int widths[4] = {300, 65, 300, 160};
    for (int i = 0; i < 4; ++i) {
        m_statusPanels[i] = new QLabel(i < 3 ? panels : nullptr);
        m_statusPanels[i]->setObjectName(QStringLiteral("statusPanel%1").arg(i));
        m_statusPanels[i]->setFixedWidth(widths[i]);
        m_statusPanels[i]->setFrameShape(QFrame::Panel);
        m_statusPanels[i]->setFrameShadow(QFrame::Sunken);
    }
    bar->addWidget(panels, 1);
    bar->addPermanentWidget(m_statusPanels[3]);
    m_statusPanels[1]->setText(QStringLiteral("1, 1"));
    m_statusPanels[2]->setText(AppInfo::ApplicationTitle +
                               QStringLiteral(" \u2014 tabbed plain-text editor"));
}

bool TfrmMain::event(QEvent *event)
{
    // Hints go to the first panel only; the other panels stay as they are.
    if (event->type() == QEvent::StatusTip) {
        m_statusPanels[0]->setText(static_cast<QStatusTipEvent *>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

// --- Start-up ---

void TfrmMain::FormCreate(const QString &fileArgument)
{
    shapeBackgroundColor->setColorValue(ColorValue::SystemWindow);
    // The .txt association is made again at every start; the desktop may have
    // given the type to another program meanwhile. Failures stay silent.
    {
        XdgDesktopIntegration desktop;
        registerTextFileType(desktop, QApplication::applicationFilePath());
    }
    readInitialFolders();
    m_reopen->list().load(*m_settings);
    createFirstDocument(fileArgument);
    readViewSettings();
    readWindowPlacement();
    RebuildReopenMenu();
}

void TfrmMain::readInitialFolders()
{
    const InitialFolders folders = initialFoldersFromSettings(*m_settings);
    openDialogInitialFolder = folders.openDialog;
    saveDialogInitialFolder = folders.saveDialog;
}

void TfrmMain::createFirstDocument(const QString &fileArgument)
{
    if (!fileArgument.isEmpty()) {
        try {
            // Nothing is open yet, so this opens the file.
            openDocument(fileArgument);
            return;
        } catch (const std::exception &error) {
            // The program still comes up, with an empty document, and says
            // why the file is missing once the window is on screen.
            m_startupErrors << QString::fromUtf8(error.what());
        }
    }
    m_documents->newDocument();
}

void TfrmMain::readViewSettings()
{
    const ViewSettings view = ViewSettings::read(*m_settings);
    Editor *first = document(0)->editor();

    // Colours: the first document and the two swatches.
    first->setTextColorValue(view.textColor);
    first->setBackgroundColorValue(view.backgroundColor);
    shapeFontColor->setColorValue(view.textColor);
    shapeBackgroundColor->setColorValue(view.backgroundColor);

    // Font of the template and the first document.
    fontTemplate = view.font();
    first->setDocumentFont(fontTemplate);

    // Options: word wrap and the toolbar.
    first->setWordWrap(view.wordWrap);
    optionsWordWrap->setChecked(view.wordWrap);
    Toolbar->setVisible(view.toolbar);
    viewToolbar->setChecked(view.toolbar);

    // From here on the template is the first document's font, colour included.
    fontTemplate = first->documentFont();
    fontTemplateColor = first->textColorValue();
}

void TfrmMain::readWindowPlacement()
{
    m_placement = WindowPlacement::read(*m_settings);
    m_startMaximized = m_placement.maximized;
    if (m_startMaximized) {
        m_placement.left = BuiltInLeft;
        m_placement.top = BuiltInTop;
        m_placement.width = BuiltInWidth;
        m_placement.height = BuiltInHeight;
    }
    // The frame is not known before the window is made (Show places it
    // again then).
    placeOnScreens(QMargins());
}

void TfrmMain::placeOnScreens(const QMargins &frame)
{
    // Whatever the file holds, the window lands on the screens there are.
    QList<QRect> screens;
    if (const QScreen *primary = QGuiApplication::primaryScreen())
        screens << primary->availableGeometry();
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen())
            screens << screen->availableGeometry();
    }
    const QRect bounds = m_placement.placedOn(screens, frame);
    move(bounds.topLeft());
    resize(bounds.size());
}

void TfrmMain::Show()
{
    if (m_startMaximized) {
        showMaximized();
    } else {
        // Where the desktop tells the frame it puts around the window once the
        // window is made, the frame has to fit on the screen too.
        winId();
        if (const QWindow *handle = windowHandle(); handle && !handle->frameMargins().isNull())
            placeOnScreens(handle->frameMargins());
        show();
    }
    if (Editor *editor = activeEditor())
        editor->setFocus();
    if (!m_folderNotes.isEmpty()) {
        // Said once, before anything else (the recovery offer among them).
        const QStringList notes = m_folderNotes;
        m_folderNotes.clear();
        QTimer::singleShot(0, this, [this, notes] {
            for (const QString &note : notes)
                uiServices().messageBox(this, note, UnsafeFolderCaption, UiServices::Ok,
                                        UiServices::NoIcon);
        });
    }
    if (!m_startupErrors.isEmpty()) {
        const QStringList messages = m_startupErrors;
        m_startupErrors.clear();
        QTimer::singleShot(0, this, [this, messages] {
            for (const QString &message : messages)
                showErrorReport(this, message);
        });
    }
}

bool TfrmMain::listenForOpenRequests(const QString &runtimeFolder)
{
    if (!m_openRequests) {
        m_openRequests = new OpenRequestServer(this);
        answerOpenRequests(m_openRequests);
    }
    return m_openRequests->listen(runtimeFolder);
}

void TfrmMain::answerOpenRequests(OpenRequestServer *server)
{
    // Queued, so a request is handled from the event loop like any other
    // message, never in the middle of the code that received it; a token
    // comes before the request it was sent with.
    connect(
        server, &OpenRequestServer::activationTokenGiven, this,
        [this](const QString &token) { m_activationToken = token; }, Qt::QueuedConnection);
    connectCommand(
        server, &OpenRequestServer::openRequested, this,
        [this](const QStringList &paths) { HandleOpenRequest(paths); }, Qt::QueuedConnection);
}

// --- Documents ---

int TfrmMain::activeIndex() const
{
    return m_documents->activeIndex();
}

Editor *TfrmMain::activeEditor() const
{
    return m_documents->activeEditor();
}

Document *TfrmMain::document(int index) const
{
    return m_documents->document(index);
}

Document *TfrmMain::activeDocument() const
{
    return m_documents->activeDocument();
}

QList<Document *> TfrmMain::documents() const
{
    return m_documents->documents();
}

QList<Editor *> TfrmMain::Editors() const
{
    return m_documents->Editors();
}

QStringList TfrmMain::FilePaths() const
{
    return m_documents->FilePaths();
}

Document *TfrmMain::CreateDocument(const QString &caption, const QString &path, bool fromFile)
{
    return m_documents->CreateDocument(caption, path, fromFile);
}

void TfrmMain::offerRecovery()
{
    InterruptedSaveOffer::ask(this);
    if (!m_recovery->isAvailable())
        return;
    OrphanClaim claim(m_recovery->folder(), m_recovery->owner());
    if (claim.entries().isEmpty())
        return;
    QList<RecoveryRecord> records;
    for (const OrphanClaim::Entry &entry : claim.entries())
        records << entry.record;
    switch (RecoveryOffer::ask(this, records)) {
    case RecoveryOffer::Choice::Keep:
        return;
    case RecoveryOffer::Choice::Delete:
        claim.removeAll();
        return;
    case RecoveryOffer::Choice::Recover:
        break;
    }
    // The first focus of the run must not take the changed state from a
    // recovered document.
    FirstFocusDone = true;
    for (qsizetype i = 0; i < records.size(); ++i) {
        Document *page = m_documents->createRecoveredDocument(records.at(i));
        DocumentSafety *safety = DocumentSafety::of(page);
        // The old file becomes the new document's own: nothing is written
        // again, and a crash now still leaves the text in one file or the other.
        const QString file = m_recovery->newFile();
        if (claim.adopt(i, file))
            safety->adoptRecoveryFile(file);
        else
            safety->writeNow();
    }
    m_recovery->waitUntilIdle();
    claim.removeAll();
}

void TfrmMain::keepUnsavedText()
{
    for (Document *page : documents()) {
        if (page->isModified())
            DocumentSafety::of(page)->writeNow();
    }
    m_recovery->waitUntilIdle();
}

bool TfrmMain::IsFileOpen(const QString &path) const
{
    return m_documents->IsFileOpen(path);
}

QWidget *TfrmMain::dialogParent()
{
    return this;
}

DocumentSet::Look TfrmMain::newDocumentLook() const
{
    return {fontTemplate, fontTemplateColor, shapeBackgroundColor->colorValue(),
            optionsWordWrap->isChecked()};
}

void TfrmMain::connectDocument(Document *document)
{
    connect(document, &Document::encodingChanged, this, &TfrmMain::showEncoding);
    Editor *editor = document->editor();
    // Every key of a menu command belongs to the menu, never to the editor.
    QList<QKeySequence> keys;
    const QList<QAction *> actions = findChildren<QAction *>();
    for (const QAction *action : actions) {
        if (!action->shortcut().isEmpty())
            keys.append(action->shortcut());
    }
    editor->releaseKeys(keys);
    connect(editor, &Editor::focusEntered, this, &TfrmMain::MemoEnter);
    connect(editor, &Editor::selectionChanged, this, &TfrmMain::MemoSelectionChange);
    connect(editor, &Editor::displayLinesChanged, this, &TfrmMain::ShowCaretPosition);
    connect(editor, &Editor::keyReleased, this, &TfrmMain::MemoKeyUp);
    connect(editor, &Editor::mousePressed, this, &TfrmMain::MemoMouseDown);
    connect(editor, &Editor::filesDropped, this, &TfrmMain::openDroppedFiles);
    connect(editor, &Editor::contextMenuRequested, this,
            [this](const QPoint &position) { PopupMenuRightClick()->popup(position); });
}

void TfrmMain::MemoEnter()
{
    if (!FirstFocusDone) {
        if (Editor *editor = activeEditor())
            editor->setModified(false);
        FirstFocusDone = true;
    }
    ShowCaretPosition();
}

void TfrmMain::dragEnterEvent(QDragEnterEvent *event)
{
    if (!Editor::droppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent *event)
{
    const QStringList files = Editor::droppedFiles(event->mimeData());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    openDroppedFiles(files);
}

void TfrmMain::openDroppedFiles(const QStringList &paths)
{
    // Opened after the drop has ended, so the file manager is not kept
    // waiting on a message box; each file is reported on its own.
    QTimer::singleShot(0, this, [this, paths] {
        for (const QString &path : paths)
            runCommand(this, [this, path] { openDocument(path); });
    });
}

// --- Second copies ---

void TfrmMain::HandleOpenRequest(const QStringList &paths)
{
    // Read and emptied in one step, so a path another copy hands over at the
    // same moment is not wiped unread. A request that carries its paths needs
    // nothing from the slot; one that does not names its file only there.
    const QString slotPath = m_settings->take(HandOffFile);
    if (!paths.isEmpty()) {
        // A file named more than once in one request opens once, and is said
        // to be open already at most once. Names that differ only in letter
        // case name the same file here, as for IsFileOpen.
        QHash<QString, QStringList> named;
        for (const QString &given : paths) {
            const QString path = absoluteFilePath(given);
            QStringList &sameFolded = named[path.toCaseFolded()];
            if (DocumentRules::containsPath(sameFolded, path))
                continue;
            sameFolded << path;
            m_pendingOpens << path;
        }
    } else if (!slotPath.isEmpty()) {
        m_pendingOpens << absoluteFilePath(slotPath);
    }

    // Requests that arrive while this one waits (for the password, or on an
    // "already open" message) join the queue and open after it, in order.
    if (m_handlingOpenRequests)
        return;
    m_handlingOpenRequests = true;
    const auto done = qScopeGuard([this] { m_handlingOpenRequests = false; });

    // While locked this asks for the password; the files are opened either
    // way, into the window as it then is. The window, or the password box,
    // comes to the front with the token of the copy that asked.
    {
        const ActivationTokenScope activation(this, std::exchange(m_activationToken, QString()));
        RestoreFromTray();
    }
    while (!m_pendingOpens.isEmpty()) {
        const QString path = m_pendingOpens.takeFirst();
        // One file that cannot be read is reported; the others still open.
        runCommand(this, [this, path] { OpenFileByName(path); });
    }
}

void TfrmMain::OpenFileByName(const QString &path)
{
    openDocument(path);
}

bool TfrmMain::openDocument(const QString &path)
{
    return m_documents->openDocument(path);
}

// --- Reopen menu ---

void TfrmMain::AddToHistory(const QString &path)
{
    m_reopen->AddToHistory(path);
}

void TfrmMain::RebuildReopenMenu()
{
    m_reopen->RebuildReopenMenu();
}

void TfrmMain::ReopenItemClick(const QString &path)
{
    m_reopen->ReopenItemClick(path);
}

void TfrmMain::RemoveObsoleteClick()
{
    m_reopen->RemoveObsoleteClick();
}

void TfrmMain::RemoveAllClick()
{
    m_reopen->RemoveAllClick();
}

void TfrmMain::optionsDefaultWorkingDirectoriesClick()
{
    CenterOverMainForm(frmDirectories, this);
    frmDirectories->exec();
}

bool TfrmMain::WMQueryEndSession()
{
    // Exit ends the program unless a question about a changed document was
    // answered Cancel or a save failed (which Exit reports); then the
    // log-out stops, once, and the program goes on running.
    runCommand(this, [this] { fileExitClick(); });
    return m_exiting;
}

void TfrmMain::onCommitDataRequest(QSessionManager &manager)
{
    // The program keeps no session of its own to be started again with.
    manager.setRestartHint(QSessionManager::RestartNever);
    if (m_exiting)
        return;
    const QList<Document *> pages = documents();
    const bool unsaved = std::any_of(pages.cbegin(), pages.cend(),
                                     [](const Document *page) { return page->isModified(); });
    // Nothing to ask, or nothing may be asked (a checkpoint of the session,
    // a log-out in a hurry): the program runs on, its unsaved text kept for
    // the next start, until the session manager ends it (endSession).
    // The questions wait for the session manager's leave to ask: until it is
    // given, the desktop takes no input.
    if (!unsaved || !manager.allowsInteraction()) {
        runCommand(this, [this] { keepUnsavedText(); });
        return;
    }
    // A Cancel or a failed save cancels the log-out: Qt tells the session
    // manager so when it ends the questions.
    if (!WMQueryEndSession())
        manager.cancel();
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    // The session manager ends the program by a quit of the application that
    // the program did not ask for itself.
    if (watched != qApp)
        return QMainWindow::eventFilter(watched, event);
    if (event->type() == QEvent::Quit && !m_exiting && !qApp->sessionId().isEmpty())
        endSession();
    return false;
}

void TfrmMain::endSession()
{
    // What Exit stores, without its questions: there is no one left to
    // answer them. Unsaved text stays in the recovery files for the next
    // start; nothing is saved over the user's files.
    runCommand(this, [this] {
        keepUnsavedText();
        writeSettings();
        m_settings->flush();
    });
    const QList<Document *> pages = documents();
    if (std::none_of(pages.cbegin(), pages.cend(),
                     [](const Document *page) { return page->isModified(); }))
        m_recovery->removeAll();
    m_exiting = true;
    hide();
}

// --- File commands ---

void TfrmMain::fileNewClick()
{
    m_documents->newDocument();
}

void TfrmMain::chooseFolderOf(const QString &path)
{
    setCurrentFolder(QFileInfo(path).absolutePath());
}

void TfrmMain::fileOpenClick()
{
    UiServices::FileDialogRequest request;
    request.filters = FileDialogFilters;
    request.filterIndex = AllFilesFilter;
    request.defaultSuffix = QStringLiteral("txt");
    request.initialFolder = openDialogInitialFolder;
    const QString path = absoluteFilePath(uiServices().getOpenFileName(this, request));
    if (path.isEmpty())
        return;
    chooseFolderOf(path);
    openDocument(path);
}

SaveAsDialog TfrmMain::saveAsDialog()
{
    UiServices::FileDialogRequest request;
    request.title = QStringLiteral("Save As");
    request.filters = FileDialogFilters;
    request.filterIndex = TextFilesFilter;
    request.defaultSuffix = QStringLiteral("txt");
    request.initialFolder = saveDialogInitialFolder;
    return SaveAsDialog{request, m_documents->proposedSaveName()};
}

void TfrmMain::fileSaveClick()
{
    SaveAsDialog dialog = saveAsDialog();
    activeDocument()->save(dialog);
}

void TfrmMain::fileSaveAsClick()
{
    SaveAsDialog dialog = saveAsDialog();
    activeDocument()->saveAs(dialog);
}

void TfrmMain::fileCloseClick()
{
    m_documents->closeDocument(activeIndex(), saveAsDialog());
}

void TfrmMain::fileExitClick()
{
    for (int i = 0; i < m_documents->PageControl()->count(); ++i) {
        Document *page = document(i);
        if (!page->isModified())
            continue;
        m_documents->PageControl()->setCurrentIndex(i);
        SaveAsDialog dialog = saveAsDialog();
        if (!page->maybeSave(Document::Closing::Program, dialog))
            return;
    }
    writeSettings();
    // All the values in one rewrite: a copy killed now leaves the old file or
    // the new one. Documents are saved by now; a settings file that cannot be
    // written (its lock held too long by another copy) is said, not a reason
    // to keep running.
    if (!m_settings->flush())
        showErrorReport(this,
                        QStringLiteral("Cannot write the settings file ") + m_settings->path());
    // A normal end: the unsaved text was saved or given up, so none is kept.
    m_recovery->removeAll();
    m_exiting = true;
    hide();
    QApplication::quit();
}

void TfrmMain::writeSettings()
{
    // The colours, the font and word wrap as the first document has them.
    const Editor *first = document(0)->editor();
    ViewSettings view;
    view.textColor = first->textColorValue();
    view.backgroundColor = first->backgroundColorValue();
    view.setFont(first->documentFont());
    view.wordWrap = first->wordWrap();
    view.toolbar = !Toolbar->isHidden();

    WindowPlacement placement;
    placement.maximized = isMaximized();
    placement.left = pos().x();
    placement.top = pos().y();
    placement.width = geometry().width();
    placement.height = geometry().height();

    // In the order the sections have always been stored in.
    Settings &settings = *m_settings;
    view.writeColors(settings);
    writeCurrentFolder(settings);
    m_reopen->list().save(settings);
    placement.write(settings);
    view.writeFontAndOptions(settings);
}
