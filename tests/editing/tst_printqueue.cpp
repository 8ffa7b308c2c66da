// Printing on real print queues: a CUPS scheduler of the test's own, on its
// own port and in its own folder, with the queues of printer-driver-cups-pdf's
// driver. The cups-pdf back end itself writes where the machine's
// /etc/cups/cups-pdf.conf says (the user's home), so the queues hand the
// printed pages, as the driver made them, to files in the test's folder.

#include "editing/PrintJob.h"
#include "editing/Printform.h"
#include "platform/Editor.h"
#include "support/FakeUiServices.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cups/cups.h>
#include <unistd.h>

#include <memory>

namespace {

const QString DriverFile = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");

QString numberedLines(int count)
{
    QString text;
    for (int i = 1; i <= count; ++i)
        text += QStringLiteral("Line %1\r\n").arg(i, 4, 10, QLatin1Char('0'));
    return text;
}

// Runs a program to its end and tells whether it finished within 60 seconds, did not crash and
// returned 0. A program that cannot be started counts as failed too. `output`, if given, is filled
// in either case, with the error output mixed in.
bool run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool done = process.waitForFinished(60000) &&
                      process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    const QByteArray said = process.readAll();
    if (output)
        *output = said;
    if (!done)
        qWarning() << program << arguments << process.errorString() << said;
    return done;
}

} // namespace

// One scheduler serves the whole run: initTestCase() starts it and makes three queues, one that
// works, one that rejects jobs and one that is stopped. Each test then gets a new print dialog,
// prints through printOn() and looks at the dialog, the messages and the file that the queue wrote
// or did not write.
class PrintQueueTest : public QObject
{
    Q_OBJECT

    // The scheduler's filters run as user lp and need to get in.
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/vn-printqueue-XXXXXX")};
    QProcess scheduler;
    QString why; // why no scheduler runs, or empty
    std::unique_ptr<vntest::FakeUiServices> ui;
    std::unique_ptr<QWidget> mainWindow;
    // Editor and dialog are made with mainWindow as their parent and are not deleted by hand; they
    // are valid from init() until cleanup() resets mainWindow.
    Editor *editor = nullptr;
    TfrmPrint *dialog = nullptr;

    QString place(const QString &name) const { return dir.filePath(name); }

    // Returns an empty string once the scheduler answers, or else the reason why it cannot run
    // here, which initTestCase() turns into a skip. What the machine lacks is checked before
    // anything is written or started.
    QString startScheduler()
    {
        if (::geteuid() != 0)
            return QStringLiteral("a CUPS scheduler of the test's own needs root here");
        for (const char *program : {"/usr/sbin/cupsd", "/usr/sbin/lpadmin"}) {
            if (!QFile::exists(QString::fromLatin1(program)))
                return QStringLiteral("%1 is not installed (scripts/setup-debian.sh)").arg(program);
        }
        if (!QFile::exists(DriverFile))
            return DriverFile + QStringLiteral(" is missing (printer-driver-cups-pdf)");
        quint16 port = 0;
        {
            // Listening on port 0 lets the system choose a free port. The inner block matters: the
            // probe has to be closed again before cupsd can listen on the same port.
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0))
                return QStringLiteral("no free port");
            port = probe.serverPort();
        }
        // Qt's permission flags use one hexadecimal digit each for owner, user, group and others,
        // so this is rwxr-xr-x and not an octal mode. QTemporaryDir makes the folder for its owner
        // alone, which would keep user lp out.
        QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7755));
        for (const char *name : {"root", "spool", "cache", "state", "log", "tmp", "out"})
            QDir().mkpath(place(name));
        QFile::setPermissions(place("tmp"), QFileDevice::Permissions(0x7777));
        vntest::writeFile(
            place("root/cupsd.conf"),
            QStringLiteral("Listen 127.0.0.1:%1\nWebInterface No\nBrowsing No\n"
                           "DefaultAuthType None\nLogLevel info\n"
                           "<Location />\n Order allow,deny\n Allow all\n</Location>\n"
                           "<Policy default>\n <Limit All>\n  Order deny,allow\n"
                           " </Limit>\n</Policy>\n")
                .arg(port)
                .toUtf8());
        // FileDevice Yes is what lets addQueue() use file: addresses; CUPS refuses such queues by
        // default. The %6 stands three times and is replaced each time by the log folder.
        vntest::writeFile(
            place("root/cups-files.conf"),
            QStringLiteral("ServerRoot %1\nRequestRoot %2\nCacheDir %3\nStateDir %4\n"
                           "TempDir %5\nErrorLog %6/error_log\nAccessLog %6/access_log\n"
                           "PageLog %6/page_log\nFileDevice Yes\nGroup lp\n")
                .arg(place("root"), place("spool"), place("cache"), place("state"), place("tmp"),
                     place("log"))
                .toUtf8());
        scheduler.setProcessChannelMode(QProcess::ForwardedChannels);
        // With -f cupsd stays in the foreground, so this QProcess is the scheduler itself and
        // cleanupTestCase() can end it. Without it cupsd would go on as a process of its own.
        scheduler.start(QStringLiteral("/usr/sbin/cupsd"), {"-f", "-c", place("root/cupsd.conf"),
                                                            "-s", place("root/cups-files.conf")});
        if (!scheduler.waitForStarted())
            return QStringLiteral("cupsd did not start: ") + scheduler.errorString();
        bool up = false;
        // A started process does not listen yet, so the port is tried until it answers. The loop
        // gives up after 200 tries, or at once when cupsd has exited, for instance over its
        // configuration.
        for (int i = 0; i < 200 && !up && scheduler.state() == QProcess::Running; ++i) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            up = socket.waitForConnected(100);
            if (!up)
                QTest::qWait(50);
        }
        if (!up)
            return QStringLiteral("cupsd did not come up; see ") + place("log/error_log");
        const QByteArray server = "127.0.0.1:" + QByteArray::number(port);
        // Two settings for two kinds of user: the variable is inherited by the programs that run()
        // starts, such as lpadmin, and cupsSetServer() is for the CUPS library inside this
        // process. Without them the machine's own scheduler would be asked.
        qputenv("CUPS_SERVER", server);
        cupsSetServer(server.constData());
        return {};
    }

    // The place of -E counts: after -p it enables the queue and lets it accept jobs, while before
    // -p it would ask for encryption. The queue's device is a file in the "out" folder, named
    // after the queue.
    void addQueue(const QString &name)
    {
        QVERIFY(
            run("/usr/sbin/lpadmin", {"-p", name, "-E", "-v",
                                      "file://" + place("out/" + name + ".ps"), "-P", DriverFile}));
    }

    // Waits until the scheduler has no job left to do.
    bool queuesIdle()
    {
        // Up to 600 looks, 100 milliseconds apart, so about a minute. The list covers all queues
        // and all users, and a count of -1, the library's sign of an error, is not taken for idle.
        for (int i = 0; i < 600; ++i) {
            cups_job_t *jobs = nullptr;
            const int count =
                cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ACTIVE);
            cupsFreeJobs(count, jobs);
            if (count == 0)
                return true;
            QTest::qWait(100);
        }
        return false;
    }

    void printOn(const QString &queue)
    {
        dialog->printer().setOutputFormat(QPrinter::NativeFormat);
        dialog->printer().setPrinterName(queue);
        // Reading the name back shows that the printer took the queue; otherwise the job could go
        // somewhere else and the test would say nothing about this queue.
        QCOMPARE(dialog->printer().printerName(), queue);
        editor->setText(numberedLines(150));
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        dialog->btnPrint->click();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        why = startScheduler();
        // A skip in initTestCase() skips all the tests of the class, so a machine without CUPS or
        // without root reports the reason and no failure.
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        addQueue("Accepting");
        addQueue("Refusing");
        addQueue("Stopped");
        QVERIFY(run("/usr/sbin/cupsreject", {"Refusing"}));
        // Stopping is not rejecting: the queue keeps its accepting state but does not print. The
        // reason given with -r comes back in the message that refusedJobIsReported() expects.
        QVERIFY(run("/usr/sbin/cupsdisable", {"-r", "Paper jam in tray 2", "Stopped"}));
    }

    void cleanupTestCase()
    {
        // The scheduler may never have been started, when the run was skipped. If it was, it gets
        // ten seconds to end by itself before it is killed.
        if (scheduler.state() != QProcess::NotRunning) {
            scheduler.terminate();
            if (!scheduler.waitForFinished(10000))
                scheduler.kill();
        }
    }

    void init()
    {
        ui = std::make_unique<vntest::FakeUiServices>();
        mainWindow = std::make_unique<QWidget>();
        editor = new Editor(mainWindow.get());
        dialog = new TfrmPrint(mainWindow.get(), [this] { return editor; });
    }

    // The window goes first, while the fake services still exist for whatever its widgets do on
    // the way out. The list is copied before `ui` is gone and compared last, because a failed
    // QCOMPARE returns at once and would leave the rest undone.
    void cleanup()
    {
        mainWindow.reset();
        const QStringList unexpected = ui->unexpected;
        ui.reset();
        QCOMPARE(unexpected, QStringList());
    }

    // A queue that takes the job prints every page, and the dialog closes.
    void acceptingQueuePrintsThePages()
    {
        printOn("Accepting");
        QCOMPARE(ui->messages.size(), 0);
        QVERIFY(!dialog->isVisible());
        // The click only hands the job over; the scheduler's filters write the file afterwards.
        // Reading it before the queues are idle could find it missing or half written.
        QVERIFY(queuesIdle());
        const QString printed = place("out/Accepting.ps");
        QVERIFY(run("/usr/bin/ps2pdf", {printed, printed + ".pdf"}));
        // As many pages as the same text laid out on the queue's paper, and
        // every line on them (the driver's fonts keep no text to compare).
        QPrinter same(QPrinter::HighResolution);
        same.setOutputFormat(QPrinter::PdfFormat);
        same.setOutputFileName(place("same.pdf"));
        // The same paper and margins as on the queue are needed, or the lines would break into
        // pages differently and the page counts could not be compared.
        same.setPageLayout(dialog->printer().pageLayout());
        const PrintResult expected =
            printText(same, numberedLines(150), editor->documentFont(), Qt::black);
        QVERIFY(expected.ok());
        // With a single page the comparison would say nothing about page breaks.
        QVERIFY(expected.pages >= 2);
        QByteArray info;
        QVERIFY(run("/usr/bin/pdfinfo", {printed + ".pdf"}, &info));
        QVERIFY2(info.contains("Pages:          " +
                               QByteArray::number(expected.pages).rightJustified(2)),
                 info.constData());
        QByteArray text;
        QVERIFY(run("/usr/bin/pdftotext", {"-layout", printed + ".pdf", "-"}, &text));
        int lines = 0;
        // Only lines with visible text count, since -layout adds blank ones for the spacing and a
        // form feed ends each page. Exactly 150 means that no line was lost at a page break and
        // none was split.
        for (const QByteArray &line : text.split('\n'))
            lines += line.trimmed().isEmpty() || line.trimmed() == "\f" ? 0 : 1;
        QCOMPARE(lines, 150);
    }

    // A queue that refuses jobs, or is stopped, is said in the general error
    // report with the system's own words; the dialog stays open for another try.
    void refusedJobIsReported_data()
    {
        QTest::addColumn<QString>("queue");
        QTest::addColumn<QString>("message");
        QTest::newRow("rejecting") << "Refusing"
                                   << "Destination \"Refusing\" is not accepting jobs.";
        QTest::newRow("stopped") << "Stopped"
                                 << "The printer Stopped is stopped: Paper jam in tray 2.";
    }

    void refusedJobIsReported()
    {
        QFETCH(QString, queue);
        QFETCH(QString, message);
        printOn(queue);
        QCOMPARE(ui->messages.size(), 1);
        QCOMPARE(ui->messages.at(0).text, message);
        QCOMPARE(ui->messages.at(0).caption, QStringLiteral("Vellumnote v2.2"));
        QCOMPARE(ui->messages.at(0).icon, UiServices::Stop);
        QVERIFY(dialog->isVisible());
        // Nothing may be left waiting in a queue, and no output file may exist: the job was turned
        // away, not merely delayed.
        QVERIFY(queuesIdle());
        QVERIFY(!QFile::exists(place("out/" + queue + ".ps")));
    }
};

VN_TEST_MAIN(PrintQueueTest)
#include "tst_printqueue.moc"
