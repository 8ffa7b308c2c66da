#include "app/Directoriesform.h"
#include "app/Mainform2.h"
#include "editing/EditCommands.h"
#include "editing/Gotoform.h"
#include "editing/Printform.h"
#include "editing/Replaceform.h"
#include "platform/Editor.h"
#include "support/MainWindowFixture.h"
#include "support/TestSupport.h"
#include "tray/Aboutform.h"
#include "tray/HelpCommands.h"
#include "tray/Minlockpasswordform.h"
#include "tray/Readmeform.h"
#include "tray/TrayCommands.h"
#include "tray/Unlockform.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QtTest>

#include <cstring>
#include <functional>
#include <link.h>
#include <memory>

namespace {

// Whether a shared library whose file name contains `name` is loaded.
bool libraryLoaded(const char *name)
{
    return dl_iterate_phdr(
               [](dl_phdr_info *info, size_t, void *wanted) {
                   return info->dlpi_name &&
                                  std::strstr(info->dlpi_name, static_cast<const char *>(wanted))
                              ? 1
                              : 0;
               },
               const_cast<char *>(name)) != 0;
}

} // namespace

// What start-up leaves until it is needed. The main window's dialogs are
// built when first asked for, and then once: each is the window's own, under
// its usual name, and the commands that only ask whether one is on screen
// build none. The printing system's library is loaded by printing only.
class StartUpLaterTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<vntest::FakeUiServices> ui;
    std::unique_ptr<TfrmMain> window;

private slots:
    void init()
    {
        vntest::startMainWindow(ui, window);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup() { vntest::finishMainWindow(ui, window); }

    void startUpBuildsNoDialog()
    {
        QCOMPARE(window->findChildren<QDialog *>().size(), 0);
        // Cut, Copy and Paste stand back while Find and Replace is on screen;
        // asking that builds nothing.
        window->documentSet().activeEditor()->setText(QStringLiteral("some text"));
        window->documentSet().activeEditor()->selectAll();
        for (const char *name : {"editCopy", "editCut", "editPaste"})
            vntest::actionNamed(*window, name)->trigger();
        QCOMPARE(window->documentSet().activeEditor()->text(), QStringLiteral("some text"));
        QCOMPARE(window->findChildren<QDialog *>().size(), 0);
    }

    void printingSystemIsNotLoaded() { QVERIFY(!libraryLoaded("libcups.so")); }

    void eachDialogIsBuiltOnceWhenAskedFor()
    {
        const std::pair<QString, std::function<QDialog *()>> dialogs[] = {
            {"frmGoto", [this] { return window->editCommands().frmGoto.get(); }},
            {"frmReplace", [this] { return window->editCommands().frmReplace.get(); }},
            {"frmPrint", [this] { return window->editCommands().frmPrint.get(); }},
            {"frmAbout", [this] { return window->helpCommands().frmAbout.get(); }},
            {"frmReadMe", [this] { return window->helpCommands().frmReadMe.get(); }},
            {"frmUnlock", [this] { return window->trayCommands().frmUnlock.get(); }},
            {"frmMinLockPassword",
             [this] { return window->trayCommands().frmMinLockPassword.get(); }},
            // The window's own dialog, reached as the user reaches it: its
            // menu item, the dialog closed as soon as it is up.
            {"frmDirectories",
             [this] {
                 QTimer::singleShot(0, window.get(), [] {
                     if (QWidget *modal = QApplication::activeModalWidget())
                         modal->close();
                 });
                 vntest::actionNamed(*window, "optionsDefaultWorkingDirectories")->trigger();
                 return window->findChild<QDialog *>(QStringLiteral("frmDirectories"));
             }},
        };
        int built = 0;
        for (const auto &[name, dialog] : dialogs) {
            QDialog *first = dialog();
            QVERIFY2(first, qPrintable(name));
            QCOMPARE(first->objectName(), name);
            QCOMPARE(first->parentWidget(), window.get());
            QVERIFY(!first->isVisible());
            QCOMPARE(dialog(), first);
            QCOMPARE(window->findChildren<QDialog *>().size(), ++built);
        }
    }
};

VN_TEST_MAIN(StartUpLaterTest)
#include "tst_startuplater.moc"
