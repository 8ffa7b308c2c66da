/*
 * Checks ActivationTokenScope in two ways: as an object whose lifetime brackets an environment
 * variable, and through its static startupTime(), run against a table of ids and expected times.
 */
#include "platform/WindowActivation.h"
#include "support/TestSupport.h"

#include <QWidget>

// Off X11 the token waits in Qt's XDG_ACTIVATION_TOKEN while the window may
// use it, and is gone afterwards; the X11 startup id's user time.
class WindowActivationTest : public QObject
{
    Q_OBJECT

private slots:
    void tokenWaitsForTheWindowThenGoes()
    {
        // The variable belongs to the whole process, so a value inherited at launch could
        // otherwise reach these checks.
        qunsetenv("XDG_ACTIVATION_TOKEN");
        QWidget window;
        {
            // Must be a named object in its own block: it ends at the closing brace, just before
            // the check that the variable is gone.
            const ActivationTokenScope activation(&window, QStringLiteral("wl-token-7"));
            QCOMPARE(qgetenv("XDG_ACTIVATION_TOKEN"), QByteArray("wl-token-7"));
            window.show();
        }
        QVERIFY(!qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
        // Without a token, nothing is set.
        {
            const ActivationTokenScope activation(&window, QString());
            QVERIFY(!qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
        }
    }

    void startupTime_data()
    {
        QTest::addColumn<QString>("startupId");
        QTest::addColumn<quint32>("time");
        // The u suffix keeps the value a quint32, the exact type QTest demands for this column.
        QTest::newRow("launcher's id") << "pcmanfm-qt-481-host-Vellumnote22-0_TIME5034" << 5034u;
        QTest::newRow("the last _TIME counts") << "a_TIME1_TIME22" << 22u;
        QTest::newRow("largest time") << "x_TIME4294967295" << 4294967295u;
        QTest::newRow("no time") << "gnome-shell/vellumnote/1234-0-host" << 0u;
        QTest::newRow("not a number") << "x_TIMEnow" << 0u;
        // One above the largest quint32: expects 0, not a clamp to 4294967295.
        QTest::newRow("past 32 bits") << "x_TIME4294967296" << 0u;
        QTest::newRow("empty") << "" << 0u;
    }

    void startupTime()
    {
        QFETCH(QString, startupId);
        QFETCH(quint32, time);
        QCOMPARE(ActivationTokenScope::startupTime(startupId), time);
    }
};

VN_TEST_MAIN(WindowActivationTest)
#include "tst_windowactivation.moc"
