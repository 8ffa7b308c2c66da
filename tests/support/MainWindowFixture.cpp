/*
 * Brings up the main window for a test, takes it down again and finds its parts by object name.
 * The fake UI services are made before the window and outlive it, so dialogs asked for during
 * construction or closing still meet the script. The caller owns all the objects through the
 * pointers passed in.
 */
#include "MainWindowFixture.h"

#include "app/Mainform2.h"
#include "platform/InstanceLock.h"
#include "shared/AppInfo.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QtTest>

namespace vntest {

namespace {

// Searches the whole object tree below the window, so a duplicate at any depth counts. qFatal ends
// the program, which is why found.first() needs no further check.
template <typename T> T *onlyChildNamed(const QObject &window, const char *kind, const char *name)
{
    const QList<T *> found = window.findChildren<T *>(QLatin1String(name));
    if (found.size() != 1)
        qFatal("%lld %ss named \"%s\" in the main window, not one", qlonglong(found.size()), kind,
               name);
    return found.first();
}

} // namespace

void startMainWindow(std::unique_ptr<FakeUiServices> &ui, std::unique_ptr<TfrmMain> &window)
{
    // Has to precede the window, so that settings left by an earlier test cannot reach it.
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
    // The lock comes before the window and the listening, as only its holder is the first copy.
    QVERIFY(lock->tryAcquire());
    window = std::make_unique<TfrmMain>(QString());
    QVERIFY(window->listenForOpenRequests(instanceRuntimeFolder()));
    window->Show();
}

void finishMainWindow(std::unique_ptr<FakeUiServices> &ui, std::unique_ptr<TfrmMain> &window)
{
    window.reset();
    // Copied out because the fake is destroyed before the comparison. QCOMPARE returns on a
    // mismatch, so it comes last, when everything is already taken down.
    const QStringList unexpected = ui->unexpected;
    ui.reset();
    QCOMPARE(unexpected, QStringList());
}

QAction *actionNamed(const QObject &window, const char *name)
{
    return onlyChildNamed<QAction>(window, "action", name);
}

QMenu *menuNamed(const QObject &window, const char *name)
{
    return onlyChildNamed<QMenu>(window, "menu", name);
}

QString statusPanelText(const QObject &window, int panel)
{
    const QByteArray name = "statusPanel" + QByteArray::number(panel);
    return widgetNamed<QLabel>(window, name.constData())->text();
}

} // namespace vntest
