/*
 * Builds and tears down the main window for tests, handing the objects to the caller's pointers.
 * The fake services are created before the window, so that dialogs asked for during its
 * construction are already caught. Each start function is to be paired with a teardown that
 * destroys the window before the fake.
 */
#include "MainWindowFixture.h"

#include "app/Mainform2.h"
#include "platform/InstanceLock.h"
#include "shared/AppInfo.h"

#include <QFile>
#include <QtTest>

namespace vntest {

void startMainWindow(std::unique_ptr<FakeUiServices> &ui, std::unique_ptr<TfrmMain> &window)
{
    QFile::remove(AppInfo::settingsFilePath());
    ui = std::make_unique<FakeUiServices>();
    window = std::make_unique<TfrmMain>(QString());
    window->Show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void startFirstCopy(std::unique_ptr<FakeUiServices> &ui, std::unique_ptr<InstanceLock> &lock,
                    std::unique_ptr<TfrmMain> &window)
{
    ui = std::make_unique<FakeUiServices>();
    lock = std::make_unique<InstanceLock>(instanceRuntimeFolder());
    QVERIFY(lock->tryAcquire());
    window = std::make_unique<TfrmMain>(QString());
    QVERIFY(window->listenForOpenRequests(instanceRuntimeFolder()));
    window->Show();
}

void finishMainWindow(std::unique_ptr<FakeUiServices> &ui, std::unique_ptr<TfrmMain> &window)
{
    // The window goes first, since closing it may still ask for dialogs. The list is copied before
    // its owner dies, and the comparison comes last because a failed QCOMPARE returns at once.
    window.reset();
    const QStringList unexpected = ui->unexpected;
    ui.reset();
    QCOMPARE(unexpected, QStringList());
}

} // namespace vntest
