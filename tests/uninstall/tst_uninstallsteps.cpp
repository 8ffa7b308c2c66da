/*
 * Checks that unregistering the text file type makes both removal requests in the order of
 * FullRun, whether or not an association exists and even when one request fails. Each row gives a
 * starting state, an optional failing request and what should remain. The test builds that state
 * on a recording desktop, unregisters, then compares the recorded calls and the remains.
 */
#include "app/FileTypeRegistration.h"
#include "support/RecordingDesktopIntegration.h"
#include "support/TestSupport.h"
#include "uninstall/UninstallSteps.h"

namespace {

// Every request of a whole run.
const QStringList FullRun{"removeEntry()", "removeTextDefault()"};

enum class Start { Empty, Associated };

} // namespace

Q_DECLARE_METATYPE(Start)

class TestUninstallSteps : public QObject
{
    Q_OBJECT

private slots:
    void requests_data();
    void requests();
};

void TestUninstallSteps::requests_data()
{
    QTest::addColumn<Start>("start");
    // Written without the parentheses that the recorded calls carry; empty lets both requests
    // succeed.
    QTest::addColumn<QString>("failing");
    QTest::addColumn<bool>("entryLeft");
    QTest::addColumn<bool>("defaultLeft");

    QTest::newRow("never associated") << Start::Empty << QString() << false << false;
    QTest::newRow("association in place") << Start::Associated << QString() << false << false;
    // Plain text is given back all the same.
    QTest::newRow("entry cannot be removed")
        << Start::Associated << QStringLiteral("removeEntry") << true << false;
    QTest::newRow("default cannot be removed")
        << Start::Associated << QStringLiteral("removeTextDefault") << false << true;
}

void TestUninstallSteps::requests()
{
    QFETCH(Start, start);
    QFETCH(QString, failing);
    QFETCH(bool, entryLeft);
    QFETCH(bool, defaultLeft);

    vntest::RecordingDesktopIntegration desktop;
    if (start == Start::Associated) {
        registerTextFileType(desktop, "/opt/vn/Vellumnote22");
        QVERIFY(desktop.isTextDefault());
        // Drops what the setup recorded, so that the comparison with FullRun sees only the
        // unregistering.
        desktop.calls.clear();
    }
    // Set after the registration, which therefore runs without the failure.
    if (!failing.isEmpty())
        desktop.failing.insert(failing);

    QVERIFY_THROWS_NO_EXCEPTION(unregisterTextFileType(desktop));

    QCOMPARE(desktop.calls, FullRun);
    QCOMPARE(desktop.entry.has_value(), entryLeft);
    QCOMPARE(desktop.textDefault, defaultLeft);
}

VN_TEST_MAIN(TestUninstallSteps)
#include "tst_uninstallsteps.moc"
