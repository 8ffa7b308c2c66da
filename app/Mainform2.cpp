#include "Mainform2.h"

#include "AppInfo.h"
#include "DocumentRules.h"
#include "FileTypeRegistration.h"
#include "Settings.h"
#include "platform/ColorValue.h"
#include "platform/Editor.h"
#include "platform/ErrorReport.h"
#include "platform/OpenRequestChannel.h"
#include "platform/XdgRegistry.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QSessionManager>
#include <QTabWidget>
#include <QTimer>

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

constexpr int AllFilesFilter = 6;
constexpr int TextFilesFilter = 0;

// Where the window goes when it is restored from the maximised state it was
// started in.
constexpr int BuiltInLeft = 268;
constexpr int BuiltInTop = 124;
constexpr int BuiltInWidth = 710;
constexpr int BuiltInHeight = 506;

} // namespace

TfrmMain::TfrmMain(const QString &fileArgument, QWidget *parent)
    : QMainWindow(parent), PageControl(new QTabWidget(this)),
      FontTemplateColor(ColorValue::Black), BackgroundTemplate(ColorValue::SystemWindow),
      m_settings(new Settings)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(AppInfo::ApplicationTitle);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setDocumentMode(true);
    setCentralWidget(PageControl);
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int index) {
        if (index >= 0 && index < Editors.size() && isVisible())
            Editors.at(index)->setFocus();
    });
    connect(qApp, &QGuiApplication::commitDataRequest, this, &TfrmMain::OnCommitDataRequest,
            Qt::DirectConnection);
    CreateMenus();
    FormCreate(fileArgument);
}

TfrmMain::~TfrmMain()
{
    delete m_settings;
}

QAction *TfrmMain::AddCommand(QMenu *menu, const QString &caption, const QKeySequence &shortcut,
                              const QString &hint, void (TfrmMain::*handler)())
{
    auto *action = new QAction(caption, this);
    action->setShortcut(shortcut);
    // A hint is "short|long": the short part is the tooltip, the long one
    // goes to the status bar.
    const qsizetype bar = hint.indexOf('|');
    action->setToolTip(bar < 0 ? hint : hint.left(bar));
    action->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
    connect(action, &QAction::triggered, this,
            [this, handler] { RunCommand(this, [this, handler] { (this->*handler)(); }); });
    menu->addAction(action);
    return action;
}

void TfrmMain::CreateMenus()
{
    file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("file"));
    fileNew = AddCommand(file, QStringLiteral("&New"), QKeySequence(Qt::CTRL | Qt::Key_N),
                         QStringLiteral("New|Open a new file for typing"), &TfrmMain::fileNewClick);
    fileOpen = AddCommand(file, QStringLiteral("&Open..."), QKeySequence(Qt::CTRL | Qt::Key_O),
                          QStringLiteral("Open|Open an existing file for editng"),
                          &TfrmMain::fileOpenClick);
    fileSave = AddCommand(file, QStringLiteral("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S),
                          QStringLiteral("Save|Save the current file to disk"),
                          &TfrmMain::fileSaveClick);
    fileSaveAs = AddCommand(file, QStringLiteral("Save &As..."),
                            QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S),
                            QStringLiteral("Save As|Save the current file to disk with a "
                                           "different name"),
                            &TfrmMain::fileSaveAsClick);
    fileClose = AddCommand(file, QStringLiteral("&Close"), QKeySequence(Qt::CTRL | Qt::Key_F4),
                           QStringLiteral("Close|Close the current file"),
                           &TfrmMain::fileCloseClick);
    file->addSeparator();
    fileExit = AddCommand(file, QStringLiteral("E&xit"), QKeySequence(),
                          QStringLiteral("Exit|Exit Vellumnote"), &TfrmMain::fileExitClick);
    fileNew->setObjectName(QStringLiteral("fileNew"));
    fileOpen->setObjectName(QStringLiteral("fileOpen"));
    fileSave->setObjectName(QStringLiteral("fileSave"));
    fileSaveAs->setObjectName(QStringLiteral("fileSaveAs"));
    fileClose->setObjectName(QStringLiteral("fileClose"));
    fileExit->setObjectName(QStringLiteral("fileExit"));
}

// --- Start-up ---

void TfrmMain::FormCreate(const QString &fileArgument)
{
    // The .txt association is made again at every start; the desktop may have
    // given the type to another program meanwhile. Failures stay silent.
    {
        XdgRegistry registry;
        RegisterTextFileType(registry, QApplication::applicationFilePath());
    }
    ReadInitialFolders();
    CreateFirstDocument(fileArgument);
    ReadViewSettings();
    ReadWindowPlacement();
}

void TfrmMain::ReadInitialFolders()
{
    // Without a stored folder the dialogs start in the user's home folder.
    const QString home = QDir::homePath();
    const QString current = m_settings->readString(DirectoriesCurrent, home);
    const QString saveDefault = m_settings->readString(DirectoriesSaveDefault, home);
    const QString openDefault = m_settings->readString(DirectoriesOpenDefault, home);
    if (m_settings->readInteger(DirectoriesUseDefault, 0) != 0) {
        OpenDialogInitialFolder = openDefault;
        SaveDialogInitialFolder = saveDefault;
    } else {
        OpenDialogInitialFolder = current;
        SaveDialogInitialFolder = current;
    }
}

void TfrmMain::CreateFirstDocument(const QString &fileArgument)
{
    if (!fileArgument.isEmpty()) {
        try {
            CreateDocument(DocumentRules::FileNamePart(fileArgument), fileArgument, true);
            return;
        } catch (const std::exception &error) {
            // The program still comes up, with an empty document, and says
            // why the file is missing once the window is on screen.
            m_startupError = QString::fromUtf8(error.what());
        }
    }
    UntitledCount = 1;
    CreateDocument(DocumentRules::UntitledCaption(1), QString(), false);
}

void TfrmMain::ReadViewSettings()
{
    // Colours of the first document.
    const int textColor = m_settings->readInteger(ColorsFont, ColorValue::Black);
    const int background = m_settings->readInteger(ColorsBackground, ColorValue::SystemWindow);
    Editor *first = Editors.constFirst();
    first->setTextColorValue(textColor);
    first->setBackgroundColorValue(background);
    BackgroundTemplate = background;

    // Font of the template and the first document.
    QFont font(m_settings->readString(FontName, QString::fromLatin1(DefaultFontName)));
    font.setPointSize(qMax(1, m_settings->readInteger(FontSize, DefaultFontSize)));
    font.setBold(m_settings->readInteger(FontBold, 0) != 0);
    font.setItalic(m_settings->readInteger(FontItalic, 0) != 0);
    first->setDocumentFont(font);

    WordWrapTemplate = m_settings->readBool(OptionsWordWrap, true);
    first->setWordWrap(WordWrapTemplate);

    // From here on new documents copy the first one's look.
    FontTemplate = first->documentFont();
    FontTemplateColor = first->textColorValue();
}

void TfrmMain::ReadWindowPlacement()
{
    m_startMaximized = m_settings->readBool(WindowIsMaximized, false);
    if (m_startMaximized) {
        move(BuiltInLeft, BuiltInTop);
        resize(BuiltInWidth, BuiltInHeight);
        return;
    }
    // No check against the screen's size: the stored place is taken as it is.
    const int left = m_settings->readInteger(WindowLeft, DefaultLeft);
    const int top = m_settings->readInteger(WindowTop, DefaultTop);
    const int width = m_settings->readInteger(WindowWidth, DefaultWidth);
    const int height = m_settings->readInteger(WindowHeight, DefaultHeight);
    move(left, top);
    resize(qMax(1, width), qMax(1, height));
}

void TfrmMain::Show()
{
    if (m_startMaximized)
        showMaximized();
    else
        show();
    if (Editor *editor = ActiveEditor())
        editor->setFocus();
    if (!m_startupError.isEmpty()) {
        const QString message = m_startupError;
        m_startupError.clear();
        QTimer::singleShot(0, this, [this, message] { ShowErrorReport(this, message); });
    }
}

bool TfrmMain::ListenForOpenRequests(const QString &runtimeFolder)
{
    if (!m_openRequests) {
        m_openRequests = new OpenRequestServer(this);
        // Queued, so a request is handled from the event loop like any other
        // message, never in the middle of the code that received it.
        connect(
            m_openRequests, &OpenRequestServer::openRequested, this,
            [this] { RunCommand(this, [this] { HandleOpenRequest(); }); }, Qt::QueuedConnection);
    }
    return m_openRequests->listen(runtimeFolder);
}

// --- Documents ---

int TfrmMain::ActiveIndex() const
{
    return PageControl->currentIndex();
}

Editor *TfrmMain::ActiveEditor() const
{
    const int index = ActiveIndex();
    return index >= 0 && index < Editors.size() ? Editors.at(index) : nullptr;
}

void TfrmMain::CreateDocument(const QString &caption, const QString &path, bool fromFile)
{
    auto *editor = new Editor;
    if (fromFile) {
        try {
            editor->loadFromFile(path);
        } catch (...) {
            delete editor;
            throw;
        }
    }
    editor->setDocumentFont(FontTemplate);
    editor->setTextColorValue(FontTemplateColor);
    editor->setBackgroundColorValue(BackgroundTemplate);
    editor->setWordWrap(WordWrapTemplate);
    connect(editor, &Editor::focusEntered, this, &TfrmMain::MemoEnter);

    PageControl->addTab(editor, caption);
    FilePaths.append(path);
    Editors.append(editor);
    ProposedSaveName = path;
    PageControl->setCurrentIndex(PageControl->count() - 1);
    editor->setModified(false);
}

bool TfrmMain::IsFileOpen(const QString &path) const
{
    return DocumentRules::ContainsPath(FilePaths, path);
}

void TfrmMain::MemoEnter()
{
    if (!FirstFocusDone) {
        if (Editor *editor = ActiveEditor())
            editor->setModified(false);
        FirstFocusDone = true;
    }
}

// --- Second copies ---

void TfrmMain::HandleOpenRequest()
{
    if (isMinimized())
        showNormal();
    else if (!isVisible())
        show();
    raise();
    activateWindow();

    const QString path = m_settings->readString(HandOffFile, QString());
    m_settings->writeString(HandOffFile, QString());
    if (!path.isEmpty())
        OpenFileByName(path);
}

void TfrmMain::OpenFileByName(const QString &path)
{
    if (IsFileOpen(path)) {
        uiServices().messageBox(this, QStringLiteral("File ") + path + QStringLiteral(" is already open."),
                                QStringLiteral("Open Error"), UiServices::Ok, UiServices::NoIcon);
        return;
    }
    CreateDocument(DocumentRules::FileNamePart(path), path, true);
}

bool TfrmMain::WMQueryEndSession()
{
    bool saved = true;
    RunCommand(this, [this, &saved] {
        try {
            fileExitClick();
        } catch (...) {
            saved = false;
            throw;
        }
    });
    return saved;
}

void TfrmMain::OnCommitDataRequest(QSessionManager &manager)
{
    if (!WMQueryEndSession())
        manager.cancel();
}

// --- File commands ---

void TfrmMain::fileNewClick()
{
    const QString caption = DocumentRules::UntitledCaption(UntitledCount + 1);
    ++UntitledCount;
    CreateDocument(caption, QString(), false);
}

void TfrmMain::ChooseFolderOf(const QString &path)
{
    QDir::setCurrent(QFileInfo(path).absolutePath());
}

void TfrmMain::fileOpenClick()
{
    UiServices::FileDialogRequest request;
    request.filters = FileDialogFilters;
    request.filterIndex = AllFilesFilter;
    request.defaultSuffix = QStringLiteral("txt");
    request.initialFolder = OpenDialogInitialFolder;
    const QString path = uiServices().getOpenFileName(this, request);
    if (path.isEmpty())
        return;
    ChooseFolderOf(path);
    if (IsFileOpen(path)) {
        uiServices().messageBox(this, QStringLiteral("File ") + path + QStringLiteral(" is already open."),
                                QStringLiteral("Open Error"), UiServices::Ok, UiServices::NoIcon);
        return;
    }
    CreateDocument(DocumentRules::FileNamePart(path), path, true);
}

void TfrmMain::SaveDocument(int index)
{
    if (FilePaths.at(index).isEmpty()) {
        SaveDocumentAs(index);
        return;
    }
    Editors.at(index)->saveToFile(FilePaths.at(index));
    Editors.at(index)->setModified(false);
}

void TfrmMain::SaveDocumentAs(int index)
{
    UiServices::FileDialogRequest request;
    request.title = QStringLiteral("Save As");
    request.filters = FileDialogFilters;
    request.filterIndex = TextFilesFilter;
    request.defaultSuffix = QStringLiteral("txt");
    request.initialFolder = SaveDialogInitialFolder;
    for (;;) {
        request.fileName = ProposedSaveName;
        const QString path = uiServices().getSaveFileName(this, request);
        if (path.isEmpty())
            return;
        ProposedSaveName = path;
        ChooseFolderOf(path);
        if (QFileInfo::exists(path)) {
            const int answer = uiServices().messageBox(
                this,
                QStringLiteral("File ") + path +
                    QStringLiteral(" already exists.  Would you like to overwrite this file?"),
                QStringLiteral("Replace Existing File?"), UiServices::YesNoCancel,
                UiServices::NoIcon);
            if (answer == UiServices::AnswerNo)
                continue;
            if (answer != UiServices::AnswerYes)
                return;
        }
        Editor *editor = Editors.at(index);
        editor->saveToFile(path);
        editor->setModified(false);
        PageControl->setTabText(index, DocumentRules::FileNamePart(path));
        FilePaths[index] = path;
        return;
    }
}

void TfrmMain::fileSaveClick()
{
    SaveDocument(ActiveIndex());
}

void TfrmMain::fileSaveAsClick()
{
    SaveDocumentAs(ActiveIndex());
}

void TfrmMain::fileCloseClick()
{
    const int closed = ActiveIndex();
    Editor *editor = Editors.at(closed);
    if (editor->isModified()) {
        const int answer = uiServices().messageBox(
            this,
            QStringLiteral("The current file has changed.  Would you like to save changes?"),
            QStringLiteral("File Has Changed"), UiServices::YesNoCancel, UiServices::NoIcon);
        if (answer == UiServices::AnswerYes)
            SaveDocument(closed);
        else if (answer != UiServices::AnswerNo)
            return;
    }
    Editors.removeAt(closed);
    FilePaths.removeAt(closed);
    PageControl->removeTab(closed);
    delete editor;

    if (PageControl->count() == 0) {
        fileNewClick();
        return;
    }
    PageControl->setCurrentIndex(
        DocumentRules::TabToActivateAfterClose(closed, PageControl->count()));
}

void TfrmMain::fileExitClick()
{
    for (int i = 0; i < PageControl->count(); ++i) {
        if (!Editors.at(i)->isModified())
            continue;
        PageControl->setCurrentIndex(i);
        const int answer = uiServices().messageBox(
            this,
            QStringLiteral("File ") + FilePaths.at(i) +
                QStringLiteral(" has been modified.  Would you like to save changes?"),
            QStringLiteral("File Has Changed"), UiServices::YesNoCancel, UiServices::NoIcon);
        if (answer == UiServices::AnswerYes)
            SaveDocument(i);
        else if (answer != UiServices::AnswerNo)
            return;
    }
    WriteSettings();
    m_exiting = true;
    hide();
    QApplication::quit();
}

void TfrmMain::WriteSettings()
{
    Settings &settings = *m_settings;
    const Editor *first = Editors.constFirst();
    settings.writeInteger(ColorsFont, first->textColorValue());
    settings.writeInteger(ColorsBackground, first->backgroundColorValue());

    settings.writeString(DirectoriesCurrent, QDir::currentPath());

    const QRect bounds = geometry();
    settings.writeBool(WindowIsMaximized, isMaximized());
    settings.writeInteger(WindowLeft, pos().x());
    settings.writeInteger(WindowTop, pos().y());
    settings.writeInteger(WindowWidth, bounds.width());
    settings.writeInteger(WindowHeight, bounds.height());

    const QFont font = first->documentFont();
    settings.writeString(FontName, font.family());
    settings.writeInteger(FontSize, font.pointSize());
    settings.writeBool(FontBold, font.bold());
    settings.writeBool(FontItalic, font.italic());

    settings.writeBool(OptionsWordWrap, first->wordWrap());
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    if (m_exiting) {
        event->accept();
        return;
    }
    // Closing the window is leaving the program, with its questions.
    event->ignore();
    RunCommand(this, [this] { fileExitClick(); });
}
