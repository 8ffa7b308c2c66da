/*
 * Runs failing opens and saves through runCommand() while descriptor 2 points at a temporary file,
 * then compares what the fake services recorded and what reached standard error with the expected
 * texts. Each data row gives an operation, a path and those two texts, and the test body turns it
 * into a Document call. The capture has to be created before the command and read after it,
 * because reading also ends the redirection. Another test throws an AppError of its own and
 * expects a message but an empty log.
 */
#include "document/Document.h"
#include "platform/Editor.h"
#include "platform/ErrorReport.h"
#include "support/FakeUiServices.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryFile>

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

// What this process writes to standard error while the object lives.
class StandardErrorCapture
{
public:
    StandardErrorCapture()
    {
        // A failed open leaves the constructor here with m_saved still -1, so release() finds
        // nothing to restore.
        QVERIFY(m_file.open());
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StandardErrorCapture() { release(); }

    QString text()
    {
        release();
        // The duplicated descriptor shares its file offset with m_file, so the captured writes
        // have moved it forward; without going back to the start, they would not be read.
        m_file.seek(0);
        return QString::fromLocal8Bit(m_file.readAll());
    }

private:
    void release()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        // Makes a second call do nothing: the destructor runs after text() and would otherwise
        // close a descriptor number that may be in use again.
        m_saved = -1;
    }

    QTemporaryFile m_file;
    int m_saved = -1;
};

} // namespace

// A file that cannot be opened or saved: the user reads the message the
// program always gave, and the system's reason goes to standard error.
class ErrorReportTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void theReasonGoesToStandardErrorTheMessageStaysAsItWas_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("logged");

        const QString folder = dir.path();
        // A regular file for the last row, where it stands in the place of a folder and the system
        // answers "Not a directory".
        vntest::writeFile(folder + "/plain.txt", "text");
        QTest::newRow("open a missing file")
            << "open" << folder + "/missing.txt"
            << "Cannot open file " + folder + "/missing.txt."
            << ": cannot open " + folder + "/missing.txt: No such file or directory";
        QTest::newRow("open a folder") << "open" << folder << "Cannot open file " + folder + "."
                                       << ": cannot open " + folder + ": Is a directory";
        QTest::newRow("save into a missing folder")
            << "save" << folder + "/gone/a.txt"
            << "Cannot create file " + folder + "/gone/a.txt."
            << ": cannot save " + folder + "/gone/a.txt: No such file or directory";
        QTest::newRow("save below a file")
            << "save" << folder + "/plain.txt/a.txt"
            << "Cannot create file " + folder + "/plain.txt/a.txt."
            << ": cannot save " + folder + "/plain.txt/a.txt: Not a directory";
    }

    void theReasonGoesToStandardErrorTheMessageStaysAsItWas()
    {
        QFETCH(QString, operation);
        QFETCH(QString, path);
        QFETCH(QString, message);
        QFETCH(QString, logged);

        vntest::FakeUiServices ui;
        Document document(QStringLiteral("Untitled1"));
        document.editor()->setText("kept");
        QWidget parent;
        StandardErrorCapture capture;
        runCommand(&parent, [&] {
            if (operation == "open")
                document.load(path);
            else
                document.writeFile(path);
        });
        const QString standardError = capture.text();

        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.messages.at(0).text, message);
        QCOMPARE(ui.messages.at(0).caption, QStringLiteral("Vellumnote v2.2"));
        QCOMPARE(ui.messages.at(0).buttons, UiServices::Ok);
        QCOMPARE(ui.messages.at(0).icon, UiServices::Stop);
        QVERIFY2(standardError.contains(QStringLiteral("Vellumnote v2.2") + logged),
                 qPrintable(standardError));
    }

    void anErrorWithoutASystemReasonLogsNothing()
    {
        vntest::FakeUiServices ui;
        QWidget parent;
        StandardErrorCapture capture;
        // The message shown gains a full stop: "Not a valid integer" is thrown and "Not a valid
        // integer." is read.
        runCommand(&parent, [] { throw AppError(QStringLiteral("Not a valid integer")); });
        QCOMPARE(capture.text(), QString());
        QCOMPARE(ui.lastMessage(), QStringLiteral("Not a valid integer."));
    }
};

VN_TEST_MAIN(ErrorReportTest)
#include "tst_errorreport.moc"
