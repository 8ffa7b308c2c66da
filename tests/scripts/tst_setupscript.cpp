#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryFile>

// scripts/setup-debian.sh is what a fresh Debian 12 gets before the README's
// commands run: it must name every package they need, since it installs
// without recommended packages. Checked the way a fresh machine would see it:
// apt works out what installing the script's list alone brings, from an empty
// package database, with the machine's own package lists and no download.
class SetupScriptTest : public QObject
{
    Q_OBJECT

    QStringList packages;
    QSet<QString> installed; // what the simulation installs
    QString clangRuntimeFolder;

    static QString sourceFolder()
    {
        return QDir::cleanPath(QStringLiteral(VN_TEST_DATA_DIR "/../.."));
    }

    // Standard output of a command that must succeed.
    static QString run(const QString &program, const QStringList &arguments,
                       QString *errors = nullptr)
    {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(240000)) {
            process.kill();
            process.waitForFinished();
        }
        if (errors)
            *errors = QString::fromLocal8Bit(process.readAllStandardError());
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return QString();
        return QString::fromLocal8Bit(process.readAllStandardOutput());
    }

private slots:
    void initTestCase()
    {
        const QString script = sourceFolder() + "/scripts/setup-debian.sh";
        packages = run(script, {"--list"}).split('\n', Qt::SkipEmptyParts);
        QVERIFY2(!packages.isEmpty(), qPrintable(script + " --list names no packages"));

        if (QStandardPaths::findExecutable("apt-get").isEmpty())
            QSKIP("apt-get is not installed: this is no Debian system");
        if (QDir("/var/lib/apt/lists").entryList({"*_Packages*"}, QDir::Files).isEmpty())
            QSKIP("apt has no package lists (run apt-get update once): nothing to work out what "
                  "the setup script would install");

        QTemporaryFile emptyStatus;
        QVERIFY(emptyStatus.open());
        QString errors;
        const QString plan =
            run("apt-get",
                QStringList{"install", "--simulate", "--no-install-recommends", "-q", "-o",
                            "Dir::State::status=" + emptyStatus.fileName(), "-o",
                            "Debug::NoLocking=true"} +
                    packages,
                &errors);
        QVERIFY2(!plan.isEmpty(), qPrintable("apt cannot install the list: " + errors));
        // "Inst libclang-rt-14-dev (1:14.0.6-12 Debian:12.4/stable [amd64])"
        for (const QString &line : plan.split('\n')) {
            if (line.startsWith(QLatin1String("Inst ")))
                installed.insert(line.section(' ', 1, 1));
        }
        clangRuntimeFolder = run("clang++", {"-print-runtime-dir"}).trimmed();
    }

    // Every package named is installed itself (none is only a virtual name
    // or misspelt).
    void everyNamedPackageIsInstalled()
    {
        QStringList missing;
        for (const QString &package : std::as_const(packages)) {
            if (!installed.contains(package))
                missing << package;
        }
        QCOMPARE(missing, QStringList());
    }

    // What the commands use from packages the list does not name comes with
    // what it names. The package that holds each file on this machine (or,
    // when the file is not there, the one Debian 12 puts it in) must be among
    // those installed.
    void whatTheBuildsUseComesWithTheList_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("package");
        const QString clang = clangRuntimeFolder.isEmpty()
                                  ? QStringLiteral("/usr/lib/llvm-14/lib/clang/14.0.6/lib/linux")
                                  : clangRuntimeFolder;
        QTest::newRow("AddressSanitizer runtime") << clang + "/libclang_rt.asan-x86_64.a"
                                                  << "libclang-rt-14-dev";
        QTest::newRow("UndefinedBehaviorSanitizer runtime")
            << clang + "/libclang_rt.ubsan_standalone-x86_64.a"
            << "libclang-rt-14-dev";
        QTest::newRow("libFuzzer") << clang + "/libclang_rt.fuzzer-x86_64.a"
                                   << "libclang-rt-14-dev";
        const QString platforms = "/usr/lib/x86_64-linux-gnu/qt6/plugins/platforms";
        QTest::newRow("Qt's offscreen platform") << platforms + "/libqoffscreen.so"
                                                 << "libqt6gui6";
        QTest::newRow("Qt's X11 platform") << platforms + "/libqxcb.so"
                                           << "libqt6gui6";
        QTest::newRow("the X server of the tests") << "/usr/bin/Xvfb"
                                                   << "xvfb";
        QTest::newRow("the source package's unpacker") << "/usr/bin/dpkg-source"
                                                       << "dpkg-dev";
    }

    void whatTheBuildsUseComesWithTheList()
    {
        QFETCH(QString, file);
        QFETCH(QString, package);
        if (QFileInfo::exists(file)) {
            // "libclang-rt-14-dev:amd64: /usr/lib/llvm-14/..."
            const QString owner = run("dpkg", {"-S", file}).section(':', 0, 0).trimmed();
            if (!owner.isEmpty())
                package = owner;
        }
        QVERIFY2(installed.contains(package), qPrintable(file + " is in " + package +
                                                         ", which the setup script does not "
                                                         "install"));
    }
};

VN_TEST_MAIN(SetupScriptTest)
#include "tst_setupscript.moc"
