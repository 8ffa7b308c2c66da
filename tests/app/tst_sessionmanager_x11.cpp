// Log-out with the built program under a session manager: a small one of the
// test's own on libSM, speaking the X session management protocol as xsm
// does, under a private X server. The program is started as the session
// manager restarts it ("-session <id>") or with a file, typed into (xdotool),
// and the session is ended: the program asks about its changed document
// once; Cancel cancels the log-out and the program goes on running; No and
// Yes end it, Yes after saving. It asks the session manager never to start it
// again.

#include "recovery/RecoveryFile.h"
#include "support/TestSupport.h"
#include "support/XdoTool.h"

#include <QDir>
#include <QProcess>
#include <QSocketNotifier>

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int WithinMs = 20000;

// The session manager: listens for clients, answers their registration and
// requests, and records what they said. One client at a time.
class SessionManager : public QObject
{
public:
    QString address; // SESSION_MANAGER for the clients
    SmsConn client = nullptr;
    bool registered = false;
    QString previousId;
    int interactRequests = 0;
    bool interactDone = false;
    bool cancelledShutdown = false;
    bool saveDone = false;
    bool saveSucceeded = false;
    bool gone = false;
    int restartHint = -1;

    QString start()
    {
        // A client that has gone already is found out by writing to it: a
        // broken connection, not the end of the test.
        std::signal(SIGPIPE, SIG_IGN);
        IceSetIOErrorHandler([](IceConn) {});
        char error[256] = {};
        if (!SmsInitialize("vellumnote-test", "1", newClient, this, acceptAnyHost, sizeof error,
                           error))
            return QStringLiteral("SmsInitialize: ") + QString::fromLocal8Bit(error);
        int &count = m_listenerCount;
        IceListenObj *&listeners = m_listeners;
        if (!IceListenForConnections(&count, &listeners, sizeof error, error) || count == 0)
            return QStringLiteral("IceListenForConnections: ") + QString::fromLocal8Bit(error);
        for (int i = 0; i < count; ++i) {
            IceSetHostBasedAuthProc(listeners[i], acceptAnyHost);
            auto *notifier = new QSocketNotifier(IceGetListenConnectionNumber(listeners[i]),
                                                 QSocketNotifier::Read, this);
            IceListenObj listener = listeners[i];
            connect(notifier, &QSocketNotifier::activated, this,
                    [this, listener] { accept(listener); });
        }
        char *ids = IceComposeNetworkIdList(count, listeners);
        address = QString::fromLocal8Bit(ids);
        std::free(ids);
        return {};
    }

    // A new round: what the client says from here on.
    void forget()
    {
        interactRequests = 0;
        interactDone = cancelledShutdown = saveDone = saveSucceeded = false;
    }

    void endSession() { save(true, SmInteractStyleAny); }
    // A checkpoint (`shutdown` false) or a log-out.
    void save(bool shutdown, int interactStyle)
    {
        forget();
        SmsSaveYourself(client, SmSaveBoth, shutdown ? True : False, interactStyle, False);
    }
    void die() { SmsDie(client); }
    void shutdownCancelled() { SmsShutdownCancelled(client); }

    // Everything libICE and libSM hold for the manager goes with it.
    ~SessionManager() override
    {
        closeClient();
        for (IceConn connection : m_earlier) {
            IceSetShutdownNegotiation(connection, False);
            IceCloseConnection(connection);
        }
        if (m_listeners)
            IceFreeListenObjs(m_listenerCount, m_listeners);
    }

private:
    IceConn m_connection = nullptr;
    QSocketNotifier *m_reader = nullptr;
    int m_listenerCount = 0;
    IceListenObj *m_listeners = nullptr;
    // Connections of clients that a later one took the place of.
    std::vector<IceConn> m_earlier;

    static Bool acceptAnyHost(char *) { return True; }

    void accept(IceListenObj listener)
    {
        IceAcceptStatus status;
        IceConn connection = IceAcceptConnection(listener, &status);
        if (!connection || status != IceAcceptSuccess)
            return;
        while (IceConnectionStatus(connection) == IceConnectPending)
            IceProcessMessages(connection, nullptr, nullptr);
        if (IceConnectionStatus(connection) != IceConnectAccepted) {
            IceCloseConnection(connection);
            return;
        }
        if (m_connection) {
            if (m_reader) {
                m_reader->setEnabled(false);
                m_reader->deleteLater();
                m_reader = nullptr;
            }
            m_earlier.push_back(m_connection);
        }
        m_connection = connection;
        gone = registered = false;
        m_reader =
            new QSocketNotifier(IceConnectionNumber(connection), QSocketNotifier::Read, this);
        connect(m_reader, &QSocketNotifier::activated, this, [this] { read(); });
    }

    void read()
    {
        if (IceProcessMessages(m_connection, nullptr, nullptr) == IceProcessMessagesIOError || gone)
            closeClient();
    }

    void closeClient()
    {
        gone = true;
        if (m_reader) {
            m_reader->setEnabled(false);
            m_reader->deleteLater();
            m_reader = nullptr;
        }
        if (client) {
            SmsCleanUp(client);
            client = nullptr;
        }
        if (m_connection) {
            IceSetShutdownNegotiation(m_connection, False);
            IceCloseConnection(m_connection);
            m_connection = nullptr;
        }
    }

    static SessionManager *of(SmPointer data) { return static_cast<SessionManager *>(data); }

    static Status newClient(SmsConn connection, SmPointer data, unsigned long *mask,
                            SmsCallbacks *callbacks, char **)
    {
        of(data)->client = connection;
        *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
                SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
                SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask |
                SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
        callbacks->register_client = {registerClient, data};
        callbacks->interact_request = {interactRequest, data};
        callbacks->interact_done = {interactDoneProc, data};
        callbacks->save_yourself_request = {saveYourselfRequest, data};
        callbacks->save_yourself_phase2_request = {phase2Request, data};
        callbacks->save_yourself_done = {saveYourselfDone, data};
        callbacks->close_connection = {closeConnection, data};
        callbacks->set_properties = {setProperties, data};
        callbacks->delete_properties = {deleteProperties, data};
        callbacks->get_properties = {getProperties, data};
        return 1;
    }

    static Status registerClient(SmsConn connection, SmPointer data, char *previous)
    {
        SessionManager *manager = of(data);
        manager->previousId = previous ? QString::fromLatin1(previous) : QString();
        char *id = previous ? previous : SmsGenerateClientID(connection);
        SmsRegisterClientReply(connection, id);
        std::free(id);
        manager->registered = true;
        return 1;
    }

    static void interactRequest(SmsConn connection, SmPointer data, int)
    {
        ++of(data)->interactRequests;
        SmsInteract(connection);
    }

    static void interactDoneProc(SmsConn, SmPointer data, Bool cancel)
    {
        of(data)->interactDone = true;
        of(data)->cancelledShutdown = cancel;
    }

    static void saveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
    static void phase2Request(SmsConn connection, SmPointer) { SmsSaveYourselfPhase2(connection); }

    static void saveYourselfDone(SmsConn, SmPointer data, Bool success)
    {
        of(data)->saveDone = true;
        of(data)->saveSucceeded = success;
    }

    static void closeConnection(SmsConn, SmPointer data, int count, char **reasons)
    {
        SmFreeReasons(count, reasons);
        of(data)->gone = true;
    }

    static void setProperties(SmsConn, SmPointer data, int count, SmProp **properties)
    {
        for (int i = 0; i < count; ++i) {
            const SmProp *property = properties[i];
            if (qstrcmp(property->name, SmRestartStyleHint) == 0 && property->num_vals == 1 &&
                property->vals[0].length >= 1)
                of(data)->restartHint =
                    *static_cast<const unsigned char *>(property->vals[0].value);
            SmFreeProperty(properties[i]);
        }
        std::free(properties);
    }

    static void deleteProperties(SmsConn, SmPointer, int count, char **names)
    {
        for (int i = 0; i < count; ++i)
            std::free(names[i]);
        std::free(names);
    }

    static void getProperties(SmsConn connection, SmPointer)
    {
        SmsReturnProperties(connection, 0, nullptr);
    }
};

} // namespace

class SessionManagerTest : public QObject
{
    Q_OBJECT

    SessionManager manager;
    QString folder;

    QString xdotool(const QStringList &arguments)
    {
        QString output;
        vntest::runXdotool(arguments, vntest::XdotoolWait::EventLoop, &output);
        return output;
    }

    // The visible windows of `program` whose title matches `title`.
    QStringList windows(const QProcess &program, const QString &title, bool wait)
    {
        QStringList arguments{
            "search", "--all", "--onlyvisible", "--pid", QString::number(program.processId()),
            "--name", title};
        if (wait)
            arguments.insert(1, "--sync");
        const QString found = xdotool(arguments);
        return found.isEmpty() ? QStringList() : found.split('\n');
    }

    void startProgram(QProcess &program, const QStringList &arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("SESSION_MANAGER", manager.address);
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(VN_PROGRAM_PATH, arguments);
        QVERIFY(program.waitForStarted());
        const QStringList shown = windows(program, "^Vellumnote", true);
        QVERIFY2(!shown.isEmpty(), "no window came up");
        xdotool({"windowfocus", "--sync", shown.first()});
        QTRY_VERIFY_WITH_TIMEOUT(manager.registered, WithinMs);
    }

    // Ends the session and answers the one question with `key`.
    void endSessionAnswering(QProcess &program, const QString &key)
    {
        manager.endSession();
        QTRY_COMPARE_WITH_TIMEOUT(manager.interactRequests, 1, WithinMs);
        const QStringList asked = windows(program, "^File Has Changed$", true);
        QCOMPARE(asked.size(), 1);
        xdotool({"windowfocus", "--sync", asked.first()});
        xdotool({"key", key});
        QTRY_VERIFY_WITH_TIMEOUT(manager.saveDone, WithinMs);
        QCOMPARE(manager.interactRequests, 1);
    }

    void ended(QProcess &program)
    {
        // The session manager's last word; the program may have gone already.
        if (!manager.gone && manager.client)
            manager.die();
        QVERIFY(program.state() == QProcess::NotRunning || program.waitForFinished(WithinMs));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

private slots:
    void initTestCase()
    {
        if (const QString why = vntest::keyboardUnavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
        const QString why = manager.start();
        QVERIFY2(why.isEmpty(), qPrintable(why));
        folder = vntest::environment().root() + "/session";
        QDir().mkpath(folder);
    }

    // Restarted by the session manager: the session is Qt's, and nothing
    // else; Cancel at log-out cancels it once, No then ends the program.
    void cancelStopsTheLogOutOnce()
    {
        QProcess program;
        const auto killed = qScopeGuard([&program] {
            program.kill();
            program.waitForFinished();
        });
        startProgram(program, {"-session", "10vntest0000000001_1_2"});
        QCOMPARE(manager.previousId, QStringLiteral("10vntest0000000001"));
        xdotool({"type", "--delay", "20", "unsaved"});

        endSessionAnswering(program, "Escape");
        QVERIFY(manager.interactDone);
        QVERIFY(manager.cancelledShutdown);
        QVERIFY(!manager.saveSucceeded);
        QCOMPARE(manager.restartHint, int(SmRestartNever));
        manager.shutdownCancelled();
        // Running on, with nothing more to ask.
        QTest::qWait(1000);
        QCOMPARE(program.state(), QProcess::Running);
        QCOMPARE(windows(program, "^File Has Changed$", false), QStringList());
        QCOMPARE(windows(program, "^Vellumnote", false).size(), 1);

        endSessionAnswering(program, "alt+n");
        QVERIFY(!manager.cancelledShutdown);
        QVERIFY(manager.saveSucceeded);
        QCOMPARE(manager.restartHint, int(SmRestartNever));
        ended(program);
    }

    // A checkpoint that allows no questions, as desktops save a session:
    // the program runs on with its text kept; the log-out that follows,
    // again without questions, ends it with the text kept for the next start.
    void withoutQuestionsTheTextIsKept()
    {
        const QString recovery = RecoveryFile::folder();
        QProcess program;
        const auto killed = qScopeGuard([&program] {
            program.kill();
            program.waitForFinished();
        });
        startProgram(program, {});
        xdotool({"type", "--delay", "20", "kept across the session"});
        const auto kept = [&recovery] {
            const QStringList files = QDir(recovery).entryList({"*.recovery"}, QDir::Files);
            for (const QString &name : files) {
                if (vntest::readFile(recovery + '/' + name).contains("kept across the session"))
                    return true;
            }
            return false;
        };

        manager.save(false, SmInteractStyleNone);
        QTRY_VERIFY_WITH_TIMEOUT(manager.saveDone, WithinMs);
        QVERIFY(manager.saveSucceeded);
        QCOMPARE(manager.interactRequests, 0);
        QVERIFY(kept());
        QTest::qWait(500);
        QCOMPARE(program.state(), QProcess::Running);
        QCOMPARE(windows(program, "^Vellumnote", false).size(), 1);

        manager.save(true, SmInteractStyleNone);
        QTRY_VERIFY_WITH_TIMEOUT(manager.saveDone, WithinMs);
        QVERIFY(manager.saveSucceeded);
        QCOMPARE(program.state(), QProcess::Running);
        ended(program);
        QVERIFY(kept());
        // Gone by the next test's start, which would offer it back.
        QDir(recovery).removeRecursively();
    }

    void yesSavesAndEnds()
    {
        const QString path = folder + "/kept.txt";
        vntest::writeFile(path, "kept");
        QProcess program;
        const auto killed = qScopeGuard([&program] {
            program.kill();
            program.waitForFinished();
        });
        startProgram(program, {path});
        QVERIFY(manager.previousId.isEmpty());
        xdotool({"key", "ctrl+End"});
        xdotool({"type", "--delay", "20", " and typed"});
        endSessionAnswering(program, "alt+y");
        QVERIFY(!manager.cancelledShutdown);
        QVERIFY(manager.saveSucceeded);
        ended(program);
        QCOMPARE(vntest::readFile(path), QByteArray("kept and typed"));
    }
};

VN_TEST_MAIN(SessionManagerTest)
#include "tst_sessionmanager_x11.moc"
