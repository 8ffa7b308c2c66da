/*
 * Runs the real Uninstall program as a child process and checks what it leaves on disk. Temporary
 * data and config folders are passed to it through the environment, so the user's own settings
 * stay untouched. One test registers the editor for text files, uninstalls twice and compares the
 * files byte for byte; the other plants small scripts named unins000 and sees from marker files
 * which of them was started. The helper that runs the child reports failures through Qt Test, so
 * callers have to ask whether the test has already failed before they go on.
 */
#include "app/FileTypeRegistration.h"
#include "platform/XdgDesktopIntegration.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

const QString UninstallProgram = QStringLiteral(VN_UNINSTALL_PATH);

// A data and a config folder of a test's own, as Uninstall is given them.
struct Folders
{
    // Removed with everything in it when the struct is destroyed. The data and config folders
    // below it are not created here.
    QTemporaryDir root;
    QString data() const { return root.path() + "/data"; }
    QString config() const { return root.path() + "/config"; }
    QString entry() const { return data() + "/applications/vellumnote.desktop"; }
    QString mimeApps() const { return config() + "/mimeapps.list"; }

    QProcessEnvironment environment() const
    {
        // Starts from the test's own environment and replaces just the two folders, so the child
        // still finds its libraries and display settings.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config());
        return environment;
    }

    // Every file below the data and config folders with its bytes.
    QMap<QString, QByteArray> files() const
    {
        // The map sorts by path, so the keys come in a fixed order and two snapshots can be
        // compared directly. Hidden files are included, so a leftover dot file counts as a
        // difference.
        QMap<QString, QByteArray> found;
        for (const QString &folder : {data(), config()}) {
            QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                found.insert(QDir(root.path()).relativeFilePath(path), vntest::readFile(path));
            }
        }
        return found;
    }
};

// Runs an Uninstall program to its end; it must end by itself, since it
// shows nothing that anyone could answer.
void runUninstall(const QString &program, const QProcessEnvironment &environment,
                  const QString &workingDirectory)
{
    QProcessEnvironment childEnvironment = environment;
    // Lets the program run without a display.
    childEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess process;
    process.setProcessEnvironment(childEnvironment);
    process.setWorkingDirectory(workingDirectory);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, QStringList());
    QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
    // The result is kept before kill(), so a program that hangs for 60 seconds is stopped and
    // still reported as a failure.
    const bool finished = process.waitForFinished(60000);
    if (!finished)
        process.kill();
    // A failing check returns from this helper only, not from the test that called it.
    QVERIFY2(finished, "Uninstall did not end by itself");
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

// A stand-in for the setup tool's uninstaller that leaves the number of its
// arguments in `marker`.
void writeSetupUninstaller(const QString &folder, const QString &marker)
{
    const QString path = folder + "/unins000";
    // The shell replaces $# with the number of arguments, so a start without any writes "0" and a
    // newline. The quotes keep a marker path with blanks in one piece.
    vntest::writeFile(path, "#!/bin/sh\necho \"$#\" > '" + marker.toUtf8() + "'\n");
    QVERIFY(QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner));
}

} // namespace

class TestUninstallProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void givesTextFilesBackOnceAndForAll();
    void startsSetupUninstallerFromOwnFolderOnly_data();
    void startsSetupUninstallerFromOwnFolderOnly();
};

void TestUninstallProgram::initTestCase()
{
    // When a check in initTestCase fails, Qt Test skips the other test functions.
    QVERIFY2(QFileInfo(UninstallProgram).isExecutable(), qPrintable(UninstallProgram));
    // The first test runs Uninstall straight from the build folder, where a unins000 would count
    // as its own and be started.
    QVERIFY2(!QFileInfo::exists(QFileInfo(UninstallProgram).dir().filePath("unins000")),
             "the build folder must hold no unins000 for these tests");
}

void TestUninstallProgram::givesTextFilesBackOnceAndForAll()
{
    const QString editor = QStringLiteral(VN_PROGRAM_PATH);
    Folders folders;
    QTemporaryDir workingDirectory;
    // Another editor that the user chose before, and lines of other types and
    // sections that are none of Uninstall's business.
    vntest::writeFile(folders.data() + "/applications/rival.desktop",
                      "[Desktop Entry]\nType=Application\nName=Rival\nExec=/bin/true %f\n"
                      "MimeType=text/plain;\n");
    // Kept as exact bytes, since the file must come back with its comment, blank lines, order and
    // foreign entries unchanged.
    const QByteArray mimeApps("# chosen by hand\n"
                              "[Added Associations]\ntext/plain=gedit.desktop;\n"
                              "image/png=foo.desktop;\n"
                              "\n[Default Applications]\nimage/png=foo.desktop\n"
                              "text/plain=rival.desktop;\ntext/html=firefox.desktop\n"
                              "\n[Removed Associations]\ntext/x-csrc=bar.desktop;\n");
    vntest::writeFile(folders.mimeApps(), mimeApps);

    // Uses the same two folders that the child gets through its environment, so both work on the
    // same files.
    XdgDesktopIntegration desktop(folders.data(), folders.config());
    registerTextFileType(desktop, editor);
    QVERIFY(QFileInfo::exists(folders.entry()));
    // Makes sure that registering changed the file; otherwise finding the original bytes later
    // would prove nothing.
    QVERIFY(vntest::readFile(folders.mimeApps()) != mimeApps);
    // The tool is optional, so its view of the default is checked only where it is installed.
    const bool haveXdgMime = !QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty();
    if (haveXdgMime)
        QCOMPARE(vntest::xdgMimeTextDefault(folders.data(), folders.config()),
                 QStringLiteral("vellumnote.desktop"));

    runUninstall(UninstallProgram, folders.environment(), workingDirectory.path());
    if (QTest::currentTestFailed())
        return;
    const QMap<QString, QByteArray> once = folders.files();

    QVERIFY(!QFileInfo::exists(folders.entry()));
    QCOMPARE(vntest::readFile(folders.mimeApps()), mimeApps);
    // Exactly the two files written by hand remain, in the map's sorted order.
    QCOMPARE(once.keys(), QStringList({"config/mimeapps.list", "data/applications/rival.desktop"}));
    if (haveXdgMime)
        QCOMPARE(vntest::xdgMimeTextDefault(folders.data(), folders.config()),
                 QStringLiteral("rival.desktop"));

    // A second run finds nothing registered and must leave every file as the first run did.
    runUninstall(UninstallProgram, folders.environment(), workingDirectory.path());
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(folders.files(), once);

    // The editor's next start takes .txt back as before.
    registerTextFileType(desktop, editor);
    if (haveXdgMime)
        QCOMPARE(vntest::xdgMimeTextDefault(folders.data(), folders.config()),
                 QStringLiteral("vellumnote.desktop"));
}

// The middle row has no unins000 beside the program; the run must then still end normally and
// start neither of the other two.
void TestUninstallProgram::startsSetupUninstallerFromOwnFolderOnly_data()
{
    QTest::addColumn<bool>("inOwnFolder");
    QTest::addColumn<bool>("elsewhere"); // in the current folder and on the search path

    QTest::newRow("own folder") << true << false;
    QTest::newRow("current folder and search path only") << false << true;
    QTest::newRow("own folder and elsewhere") << true << true;
}

void TestUninstallProgram::startsSetupUninstallerFromOwnFolderOnly()
{
    QFETCH(bool, inOwnFolder);
    QFETCH(bool, elsewhere);

    QTemporaryDir root;
    const QString ownFolder = root.path() + "/program";
    const QString currentFolder = root.path() + "/current";
    const QString searchFolder = root.path() + "/search";
    for (const QString &folder : {ownFolder, currentFolder, searchFolder})
        QVERIFY(QDir().mkpath(folder));
    const QString program = ownFolder + "/Uninstall";
    // A copy gets a folder of its own, so each row can decide what lies beside it without touching
    // the build folder.
    QVERIFY(QFile::copy(UninstallProgram, program));
    QVERIFY(QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner));

    const QString ownMarker = root.path() + "/started-own";
    const QString currentMarker = root.path() + "/started-current";
    const QString searchMarker = root.path() + "/started-search";
    if (inOwnFolder)
        writeSetupUninstaller(ownFolder, ownMarker);
    if (elsewhere) {
        writeSetupUninstaller(currentFolder, currentMarker);
        writeSetupUninstaller(searchFolder, searchMarker);
    }

    Folders folders;
    QProcessEnvironment environment = folders.environment();
    // Both other folders and "." come before the usual path, so a lookup of unins000 by bare name
    // would find one of the planted scripts first.
    environment.insert(QStringLiteral("PATH"),
                       searchFolder + ':' + currentFolder + ":.:" + environment.value("PATH"));
    runUninstall(program, environment, currentFolder);
    if (QTest::currentTestFailed())
        return;

    if (inOwnFolder) {
        // Started with no arguments.
        QTRY_COMPARE_WITH_TIMEOUT(vntest::readFile(ownMarker), QByteArray("0\n"), 20000);
    }
    // A start of any other would have been made by now; give it time to show.
    QTest::qWait(1000);
    // These must be missing in every row, even when the right uninstaller was started as well.
    QVERIFY(!QFileInfo::exists(currentMarker));
    QVERIFY(!QFileInfo::exists(searchMarker));
}

VN_TEST_MAIN(TestUninstallProgram)
#include "tst_uninstallprogram.moc"
