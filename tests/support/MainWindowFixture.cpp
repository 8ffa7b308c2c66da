#include "MainWindowFixture.h"

#include "app/AppInfo.h"
#include "app/Mainform2.h"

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

void finishMainWindow(std::unique_ptr<FakeUiServices> &ui, std::unique_ptr<TfrmMain> &window)
{
    window.reset();
    const QStringList unexpected = ui->unexpected;
    ui.reset();
    QCOMPARE(unexpected, QStringList());
}

} // namespace vntest
