#include "ForkedChild.h"
#include "app/Mainform2.h"
#include "platform/AtomicFile.h"
#include "shared/AppInfo.h"
#include "shared/Settings.h"
#include "support/MainWindowFixture.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QRandomGenerator>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr int KeysPerWriter = 150;

// The section of a writer's i-th key: the section all writers share (named in
// two letter cases), or one of the writer's own, new ones appearing as it goes.
QString sectionOf(const QString &writer, int i)
{
    switch (i % 3) {
    case 0:
        return QStringLiteral("Shared");
    case 1:
        return QStringLiteral("SHARED");
    default:
        return QStringLiteral("Own %1 %2").arg(writer).arg(i / 30);
    }
}

QString keyOf(const QString &writer, int i)
{
    return writer + QString::number(i);
}

// Some values need the quoted form, some hold line breaks, which must never
// break the file.
QString valueOf(const QString &writer, int i)
{
    switch (i % 4) {
    case 0:
        return QStringLiteral("value %1 of %2").arg(i).arg(writer);
    case 1:
        return QStringLiteral("two\nlines %1 = \"%2\"").arg(i).arg(writer);
    case 2:
        return QStringLiteral("  blanks around %1  ").arg(i);
    default:
        return QStringLiteral("C:\\folder\\%1\r\n%2 \u2713").arg(i).arg(writer);
    }
}

// One look at the file as a reader sees it: whether every line is a section
// header, a key line or empty, with no key outside a section, no section
// header twice and no key twice in a section; and the keys it holds.
struct FileShape
{
    QString fault;
    QSet<QString> keys; // "section/key", case-folded
};

FileShape shapeOf(const QByteArray &bytes)
{
    FileShape shape;
    QSet<QString> sections;
    QString section;
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QByteArray line = lines.at(n);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const QString where = QStringLiteral(" in line %1: ").arg(n + 1) + QString::fromUtf8(line);
        if (line.startsWith('[') && line.endsWith(']')) {
            section = QString::fromUtf8(line.mid(1, line.size() - 2)).toCaseFolded();
            if (sections.contains(section))
                shape.fault = "a section header twice" + where;
            sections.insert(section);
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0 || section.isNull()) {
            shape.fault = "a line that is neither header nor key" + where;
            continue;
        }
        const QString key = section + '/' + QString::fromUtf8(line.left(equals)).toCaseFolded();
        if (shape.keys.contains(key))
            shape.fault = "a key twice" + where;
        shape.keys.insert(key);
    }
    return shape;
}

// A writer: waits for the start (the pipe's end of file), then writes its keys; the exit code says
// whether every write was stored. With `endless` it keeps writing until it is
// killed.
int runWriter(const QString &writer, const int startPipe[2], bool endless)
{
    ::close(startPipe[1]);
    char go;
    if (::read(startPipe[0], &go, 1) < 0)
        return 3;
    // Each value to the disk at once, as the shared keys are written.
    ProfileFile settings(AppInfo::settingsFilePath());
    bool stored = true;
    for (int i = 0; i < KeysPerWriter || endless; ++i)
        stored = settings.writeString(sectionOf(writer, i), keyOf(writer, i), valueOf(writer, i)) &&
                 stored;
    return stored ? 0 : 1;
}

} // namespace

// Two copies of the program write the settings file at the same time, many
// keys each, in sections they share and in new ones, while this process reads
// it; a third writer is killed in the middle. No key may ever go missing, and
// every reader must always find a file that parses.
class SettingsRaceTest : public QObject
{
    Q_OBJECT

private slots:
    void concurrentWritersLoseNothing()
    {
        const QString path = AppInfo::settingsFilePath();
        QFile::remove(path);
        ProfileFile settings(path);
        QVERIFY(settings.writeString("Shared", "seed", "0"));

        int start[2];
        QVERIFY(::pipe(start) == 0);
        const pid_t writerA = reliability::startChild([&] { return runWriter("a", start, false); });
        const pid_t writerB = reliability::startChild([&] { return runWriter("b", start, false); });
        const pid_t writerC = reliability::startChild([&] { return runWriter("c", start, true); });
        QVERIFY(writerA > 0 && writerB > 0 && writerC > 0);
        ::close(start[0]);
        ::close(start[1]); // every writer's read returns: go

        bool killed = false;
        QSet<QString> seen;
        int reads = 0;
        qsizetype sectionLines = 0;
        QElapsedTimer elapsed;
        elapsed.start();
        int status = 0;
        int running = 2;
        while (running > 0) {
            QVERIFY2(elapsed.elapsed() < 60000, "the writers did not finish within a minute");
            const FileShape shape = shapeOf(vntest::readFile(path));
            QVERIFY2(shape.fault.isEmpty(),
                     qPrintable(QStringLiteral("read %1: ").arg(reads) + shape.fault));
            for (const QString &key : std::as_const(seen))
                QVERIFY2(shape.keys.contains(key), qPrintable("the key " + key + " went missing"));
            seen = shape.keys;
            // The third writer dies in the middle of the others' work, once a
            // few of its values have arrived, perhaps holding the lock.
            if (!killed && std::count_if(seen.begin(), seen.end(), [](const QString &key) {
                               return key.contains(QLatin1String("/c"));
                           }) >= 5) {
                const reliability::ChildEnd end = reliability::killChild(writerC);
                QVERIFY2(!end.exited, "the endless writer ended by itself");
                killed = true;
            }
            // The program's own reader agrees: a section never shrinks.
            QStringList lines;
            settings.readSectionValues("shared", lines);
            QVERIFY(lines.size() >= sectionLines);
            sectionLines = lines.size();
            ++reads;
            while (running > 0) {
                const pid_t done = ::waitpid(-1, &status, WNOHANG);
                if (done <= 0)
                    break;
                if (done == writerC)
                    continue;
                const reliability::ChildEnd end = reliability::endOf(status);
                QVERIFY2(end.exited && end.exitCode == 0, "a writer could not store its values");
                --running;
            }
        }
        if (!killed)
            reliability::killChild(writerC);
        QVERIFY2(killed, "the third writer stored too little before the others ended");

        for (const QString writer : {"a", "b"}) {
            for (int i = 0; i < KeysPerWriter; ++i)
                QCOMPARE(settings.readString(sectionOf(writer, i), keyOf(writer, i), "<missing>"),
                         valueOf(writer, i));
        }
        QCOMPARE(settings.readString("shared", "seed", "<missing>"), QStringLiteral("0"));
        QVERIFY(shapeOf(vntest::readFile(path)).fault.isEmpty());

        // Beside the file only its lock, and what the killed writer may have
        // left of a half-written file, clearly named after it.
        QStringList others = QDir(QFileInfo(path).absolutePath())
                                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        others.removeAll("Vellumnote.ini");
        others.removeAll("Vellumnote.ini.lock");
        for (const QString &other : std::as_const(others))
            QVERIFY2(AtomicFile::isOwnLeftoverName(other), qPrintable(other));
        qInfo("%d reads during the writes; the killed writer left %lld temporary files", reads,
              qlonglong(others.size()));
    }

    // Another copy that keeps the lock (stopped in a debugger, stuck on a
    // slow disk) makes a write fail after a few seconds instead of hanging
    // this copy; the file stays as it was, and the value is stored once the
    // lock is free.
    void lockHeldTooLongFailsTheWrite()
    {
        const QString path = AppInfo::settingsFilePath();
        vntest::writeFile(path, "[Options]\nToolbar=1\n");
        const int holder = ::open(QFile::encodeName(path + ".lock").constData(),
                                  O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(holder >= 0);
        QVERIFY(::flock(holder, LOCK_EX) == 0);

        ProfileFile onDisk(path);
        QVERIFY(!onDisk.writeString("Options", "Toolbar", "0"));
        Settings settings(path);
        QVERIFY(settings.writeInteger(SettingsKeys::FontSize, 17)); // in memory
        QVERIFY(!settings.flush());
        QCOMPARE(vntest::readFile(path), QByteArray("[Options]\nToolbar=1\n"));
        QVERIFY(onDisk.takeString("Options", "Toolbar").isEmpty());

        ::close(holder);
        QVERIFY(settings.flush()); // kept for this later flush
        QCOMPARE(vntest::readFile(path), QByteArray("[Options]\nToolbar=1\n[Font]\nSize=17\n"));
        QFile::remove(path);
    }

    // The settings file is read once: a change another program makes later is
    // not seen by reads, and is not undone by the flush of other keys; the
    // shared keys are read and written on the disk.
    void readOnceWriteOnce()
    {
        const QString path = AppInfo::settingsFilePath();
        vntest::writeFile(path, "[Font]\nSize=12\n[Options]\nMinLock Password=first\n");
        Settings settings(path);
        QCOMPARE(settings.readInteger(SettingsKeys::FontSize, 10), 12);
        vntest::writeFile(path, "[Font]\nSize=14\nBold=1\n[Options]\nMinLock Password=second\n");
        QCOMPARE(settings.readInteger(SettingsKeys::FontSize, 10), 12);
        QCOMPARE(settings.readString(SettingsKeys::OptionsMinLockPassword, QString()),
                 QStringLiteral("second"));
        QVERIFY(settings.writeInteger(SettingsKeys::FontSize, 20));
        QVERIFY(settings.writeString(SettingsKeys::HandOffFile, "/tmp/handed over.txt"));
        QCOMPARE(vntest::readFile(path),
                 QByteArray("[Font]\nSize=14\nBold=1\n[Options]\nMinLock Password=second\n"
                            "[File To Open]\nFile=/tmp/handed over.txt\n"));
        QCOMPARE(settings.readInteger(SettingsKeys::FontSize, 10), 20);
        QVERIFY(settings.flush());
        QCOMPARE(vntest::readFile(path),
                 QByteArray("[Font]\nSize=20\nBold=1\n[Options]\nMinLock Password=second\n"
                            "[File To Open]\nFile=/tmp/handed over.txt\n"));
        QFile::remove(path);
    }

    // Exit while another copy keeps the lock: after a few seconds the window
    // says the settings could not be written and the program ends all the
    // same; the file is untouched, and the values are stored when the
    // settings object ends, once the lock is free.
    void exitWithTheLockHeldSaysSoAndEnds()
    {
        const QString path = AppInfo::settingsFilePath();
        QFile::remove(path);
        std::unique_ptr<vntest::FakeUiServices> ui;
        std::unique_ptr<TfrmMain> window;
        vntest::startMainWindow(ui, window);
        vntest::writeFile(path, "[Font]\nSize=77\n");
        const int holder = ::open(QFile::encodeName(path + ".lock").constData(),
                                  O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(holder >= 0);
        QVERIFY(::flock(holder, LOCK_EX) == 0);

        vntest::actionNamed(*window, "fileExit")->trigger();
        QVERIFY(window->isExiting());
        QCOMPARE(ui->messages.size(), 1);
        QCOMPARE(ui->lastMessage(), "Cannot write the settings file " + path + ".");
        QCOMPARE(ui->messages.constLast().icon, UiServices::Stop);
        QCOMPARE(vntest::readFile(path), QByteArray("[Font]\nSize=77\n"));

        ::close(holder);
        ui->messages.clear();
        vntest::finishMainWindow(ui, window);
        QCOMPARE(Settings(path).readInteger(SettingsKeys::FontSize, -1), 10);
        QFile::remove(path);
    }

    // Exit writes all its keys in one rewrite: a copy killed at any moment of
    // its Exit leaves the settings file all old or all new.
    void killDuringExitLeavesOldOrNewSettings()
    {
        const QString path = AppInfo::settingsFilePath();
        QFile::remove(path);
        std::unique_ptr<vntest::FakeUiServices> ui;
        std::unique_ptr<TfrmMain> window;
        vntest::startMainWindow(ui, window);

        // Values the window does not have, so every key Exit writes changes.
        QByteArray old = "; written by hand\n[Colors]\nFont=12345\nBackground=54321\n"
                         "[Directories]\nCurrent=/old\n[FileHistory]\n";
        for (int n = 1; n <= 10; ++n)
            old += "File" + QByteArray::number(n) + "=/old/" + QByteArray::number(n) + "\n";
        old += "[Window State]\nIsMaximized=7\nLeft=-7777\nTop=-7777\nWidth=7\nHeight=7\n"
               "[Font]\nName=Old Font\nSize=77\nBold=7\nItalic=7\n"
               "[Options]\nWordWrap=7\nToolbar=7\nForeign=kept\n";
        const QList<QByteArray> oldLines = old.split('\n');

        const auto exitInChild = [&] {
            vntest::actionNamed(*window, "fileExit")->trigger();
            return window->isExiting() ? 0 : 1;
        };
        qint64 exitMicros = 0;
        for (int run = 0; run < 3; ++run) {
            vntest::writeFile(path, old);
            QElapsedTimer timer;
            timer.start();
            const pid_t pid = reliability::startChild(exitInChild);
            const reliability::ChildEnd end = reliability::waitChild(pid, 30000);
            QVERIFY(end.exited && end.exitCode == 0);
            exitMicros = qMax(exitMicros, timer.nsecsElapsed() / 1000);
        }
        const QByteArray finished = vntest::readFile(path);
        // Every line that held a value Exit writes now holds another one.
        for (const QByteArray &line : oldLines) {
            if (line.contains('=') && !line.startsWith("Foreign"))
                QVERIFY2(!finished.split('\n').contains(line), line.constData());
        }
        QVERIFY(finished.contains("Foreign=kept\n"));

        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        int keptOld = 0;
        int becameNew = 0;
        for (int round = 0; round < 40; ++round) {
            vntest::writeFile(path, old);
            const qint64 delay = qint64(random.bounded(quint32(exitMicros)));
            QElapsedTimer timer;
            timer.start();
            const pid_t pid = reliability::startChild(exitInChild);
            while (timer.nsecsElapsed() / 1000 < delay)
                QThread::usleep(1);
            reliability::killChild(pid);
            const QByteArray now = vntest::readFile(path);
            const QString where = QStringLiteral("round %1, kill after %2 of %3 us, seed %4")
                                      .arg(round)
                                      .arg(delay)
                                      .arg(exitMicros)
                                      .arg(seed);
            QVERIFY2(now == old || now == finished,
                     qPrintable("the settings file is half old, half new; " + where));
            now == old ? ++keptOld : ++becameNew;
            const QStringList others =
                QDir(QFileInfo(path).absolutePath())
                    .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
            // Hidden files beside it can only be what a killed write left.
            for (const QString &other : others) {
                if (other.startsWith('.'))
                    QVERIFY2(AtomicFile::isOwnLeftoverName(other), qPrintable(other));
            }
        }
        qInfo("Exit takes %lld us; 40 kills left the old settings %d times, the new %d times",
              exitMicros, keptOld, becameNew);
        vntest::finishMainWindow(ui, window);
        QFile::remove(path);
    }
};

VN_TEST_MAIN(SettingsRaceTest)
#include "tst_settingsrace.moc"
