#include "ForkedChild.h"
#include "app/Mainform2.h"
#include "document/Document.h"
#include "platform/AtomicFile.h"
#include "platform/Editor.h"
#include "recovery/InterruptedSaveOffer.h"
#include "shared/Command.h"
#include "support/FakeUiServices.h"
#include "support/MainWindowFixture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <csignal>
#include <cstring>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(AtomicFile::InPlaceStep)

namespace {

// Where the forked saver kills itself: the step, and how many times it must
// be reached first.
AtomicFile::InPlaceStep killAt = AtomicFile::InPlaceStep::Noted;
int killCountdown = 0;

void killAtStep(AtomicFile::InPlaceStep step)
{
    if (step == killAt && --killCountdown == 0)
        ::raise(SIGKILL);
}

} // namespace

// A save of a large document killed with SIGKILL at random moments, from
// before the first byte is written until after the rename. Every time, the
// document's file must be the complete old version or the complete new one,
// with its permissions, and nothing may lie beside it that a user would take
// for the document.
class KilledSaveTest : public QObject
{
    Q_OBJECT

    QString folder;
    QString target;
    QByteArray oldBytes;
    QByteArray newBytes;

    static QByteArray version(const char *name, qsizetype size)
    {
        QByteArray bytes;
        bytes.reserve(size + 200);
        for (int line = 0; bytes.size() < size; ++line)
            bytes += QByteArray(name) + " version, line " + QByteArray::number(line) +
                     ": the quick brown fox jumps over the lazy dog \xE2\x9C\x93\r\n";
        return bytes;
    }

    static int modeOf(const QString &path)
    {
        struct stat info = {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
            return -1;
        return int(info.st_mode & 07777);
    }

    static quint64 inodeOf(const QString &path)
    {
        struct stat info = {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            return 0;
        return quint64(info.st_ino);
    }

    // Whether the file holds exactly `expected`. Compared through a small
    // buffer: after every fork the test's own memory is copy-on-write, and
    // refilling a buffer of 40 MB would cost a page fault for every 4 KB.
    static bool holds(const QString &path, const QByteArray &expected)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) ||
            file.size() != expected.size())
            return false;
        static char chunk[256 * 1024];
        for (qsizetype at = 0; at < expected.size();) {
            const qint64 got = file.read(chunk, sizeof chunk);
            if (got <= 0 || std::memcmp(chunk, expected.constData() + at, size_t(got)) != 0)
                return false;
            at += got;
        }
        return true;
    }

    void putOldVersion()
    {
        vntest::writeFile(target, oldBytes);
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0640) == 0);
    }

    // Microseconds from the fork until a save that nobody kills has ended.
    qint64 timeOneSave(Document &document)
    {
        QElapsedTimer timer;
        timer.start();
        const pid_t pid = reliability::startChild([&] {
            document.writeFile(target);
            return 0;
        });
        const reliability::ChildEnd end = reliability::waitChild(pid, 60000);
        const qint64 micros = timer.nsecsElapsed() / 1000;
        if (!end.exited || end.exitCode != 0)
            return -1;
        return micros;
    }

    // Starts a save in a forked copy and kills it `delayMicros` after the
    // fork; false when no copy could be started.
    bool killSaveAfter(Document &document, qint64 delayMicros, reliability::ChildEnd *end)
    {
        QElapsedTimer timer;
        timer.start();
        const pid_t pid = reliability::startChild([&] {
            document.writeFile(target);
            return 0;
        });
        if (pid <= 0)
            return false;
        while (timer.nsecsElapsed() / 1000 < delayMicros)
            QThread::usleep(
                qMax<qint64>(1, qMin<qint64>(1000, delayMicros - timer.nsecsElapsed() / 1000)));
        *end = reliability::killChild(pid);
        return true;
    }

private slots:
    void initTestCase()
    {
        folder = vntest::environment().root() + "/killed save";
        QDir().mkpath(folder);
        target = folder + "/report.txt";
        oldBytes = version("old", 30 << 20);
        newBytes = version("new", 34 << 20);
    }

    void killedSaveLeavesOldOrNewFile()
    {
        const QString source = vntest::environment().root() + "/new version.txt";
        vntest::writeFile(source, newBytes);
        Document document(QStringLiteral("Untitled1"));
        Editor &editor = *document.editor();
        document.load(source);
        QCOMPARE(editor.length(), newBytes.size());

        // How long a whole save takes here, so the kills can be spread over it.
        qint64 saveMicros = 0;
        for (int run = 0; run < 2; ++run) {
            putOldVersion();
            const qint64 micros = timeOneSave(document);
            QVERIFY2(micros > 0, "an undisturbed save failed");
            QCOMPARE(vntest::readFile(target), newBytes);
            saveMicros = qMax(saveMicros, micros);
        }

        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        // A hidden temporary file of the program's own fixed form: a
        // half-written save that was killed before it could clean up.
        const QRegularExpression leftover(QStringLiteral("^\\.vellumnote-\\d+-\\w{6}$"));
        int keptOld = 0;
        int becameNew = 0;
        int finishedBeforeKill = 0;
        int leftovers = 0;
        putOldVersion();
        for (int round = 0; round < 50; ++round) {
            // Up to the measured length, which includes the fork and the
            // ending of the copy: some kills come after the rename, some
            // after the save has ended.
            const qint64 delay = qint64(random.bounded(quint32(saveMicros)));
            reliability::ChildEnd end;
            QVERIFY(killSaveAfter(document, delay, &end));
            if (end.exited) {
                QCOMPARE(end.exitCode, 0);
                ++finishedBeforeKill;
            }

            const QString where =
                QStringLiteral("round %1, kill after %2 us of a %3 us save, seed %4")
                    .arg(round)
                    .arg(delay)
                    .arg(saveMicros)
                    .arg(seed);
            const bool isNew = holds(target, newBytes);
            QVERIFY2(isNew || holds(target, oldBytes),
                     qPrintable(QStringLiteral("the file holds %1 bytes, neither version; ")
                                    .arg(QFileInfo(target).size()) +
                                where));
            if (!isNew)
                ++keptOld;
            else if (!end.exited)
                ++becameNew;
            QVERIFY2(modeOf(target) == 0640, qPrintable("permissions changed; " + where));

            const QStringList entries =
                QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            for (const QString &entry : entries) {
                if (entry == QLatin1String("report.txt"))
                    continue;
                QVERIFY2(leftover.match(entry).hasMatch(),
                         qPrintable("a stray file \"" + entry + "\"; " + where));
                ++leftovers;
                QVERIFY(QFile::remove(folder + '/' + entry));
            }
            if (isNew)
                putOldVersion();
        }
        qInfo("save of 34 MB takes %lld ms; 50 kills: %d left the old file, %d the new one, "
              "%d came after the save had ended; %d hidden temporary files were left behind",
              saveMicros / 1000, keptOld, becameNew, finishedBeforeKill, leftovers);
        // The kills must have hit the save itself, both before and after the
        // rename, or the rounds above proved nothing.
        QVERIFY(keptOld > 0);
        QVERIFY(becameNew + finishedBeforeKill > 0);
    }

    // The same for a file with a second hard link, which is written in place
    // after a backup copy. Every time, the file holds the old or the new
    // version, or it is cut short and the backup beside it holds the old one,
    // which opening the file offers back.
    void killedInPlaceSaveLeavesOldOrNewRecoverable()
    {
        const QString source = vntest::environment().root() + "/new version.txt";
        vntest::writeFile(source, newBytes);
        Document document(QStringLiteral("Untitled1"));
        document.load(source);
        const QString otherLink = folder + "/other link.txt";
        const auto putOldWithLink = [&] {
            QFile::remove(otherLink);
            putOldVersion();
            QVERIFY(::link(QFile::encodeName(target).constData(),
                           QFile::encodeName(otherLink).constData()) == 0);
        };

        qint64 saveMicros = 0;
        for (int run = 0; run < 2; ++run) {
            putOldWithLink();
            const qint64 micros = timeOneSave(document);
            QVERIFY2(micros > 0, "an undisturbed save failed");
            QVERIFY(holds(otherLink, newBytes));
            saveMicros = qMax(saveMicros, micros);
        }

        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        const QRegularExpression temporary(QStringLiteral("^\\.vellumnote-\\d+-\\w{6}$"));
        const QRegularExpression backup(QStringLiteral("^\\.vellumnote-\\d+-\\d+\\.bak$"));
        int whole = 0;
        int recoverable = 0;
        putOldWithLink();
        for (int round = 0; round < 40; ++round) {
            const qint64 delay = qint64(random.bounded(quint32(saveMicros)));
            reliability::ChildEnd end;
            QVERIFY(killSaveAfter(document, delay, &end));
            const QString where =
                QStringLiteral("round %1, kill after %2 us of a %3 us save, seed %4")
                    .arg(round)
                    .arg(delay)
                    .arg(saveMicros)
                    .arg(seed);

            const bool isNew = holds(target, newBytes);
            const bool isOld = !isNew && holds(target, oldBytes);
            bool backupHoldsOld = false;
            const QStringList entries =
                QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            for (const QString &entry : entries) {
                if (entry == QLatin1String("report.txt") ||
                    entry == QLatin1String("other link.txt"))
                    continue;
                if (backup.match(entry).hasMatch())
                    backupHoldsOld = backupHoldsOld || holds(folder + '/' + entry, oldBytes);
                else
                    QVERIFY2(temporary.match(entry).hasMatch(),
                             qPrintable("a stray file \"" + entry + "\"; " + where));
            }
            QVERIFY2(isNew || isOld || backupHoldsOld,
                     qPrintable("neither version is left, nor a backup of the old one; " + where));
            if (!isNew && !isOld) {
                // Opening the cut file offers the old contents back, whole.
                vntest::FakeUiServices ui;
                ui.answers << UiServices::AnswerYes;
                InterruptedSaveOffer::ask(nullptr, target);
                QVERIFY2(ui.messages.size() == 1, qPrintable("nothing offered; " + where));
                QVERIFY2(holds(target, oldBytes), qPrintable("not restored; " + where));
            }
            QVERIFY2(inodeOf(otherLink) == inodeOf(target),
                     qPrintable("the hard link was broken; " + where));
            QVERIFY2(modeOf(target) == 0640, qPrintable("permissions changed; " + where));
            if (isNew || isOld)
                ++whole;
            else
                ++recoverable;
            for (const QString &entry : entries) {
                if (entry != QLatin1String("report.txt") &&
                    entry != QLatin1String("other link.txt"))
                    QFile::remove(folder + '/' + entry);
            }
            putOldWithLink();
        }
        qInfo("in place: 40 kills left %d whole versions and %d cut files, each offered back "
              "from its backup when opened and restored whole",
              whole, recoverable);
        QFile::remove(otherLink);
    }

    // Kills aimed at each step of a save written in place: beside a backup
    // (a second hard link), or with the backup in the recovery folder (the
    // user's own file in a folder of root's). Whatever the kill left, the
    // next start, or opening the file, offers the old contents back when the
    // file no longer holds them, and restoring gives the very same bytes in
    // the same file, with its links, owner and mode; nothing is asked when
    // the file is as it was, and nothing is left to ask about afterwards.
    void killsAimedIntoTheInPlaceWrite_data()
    {
        using Step = AtomicFile::InPlaceStep;
        QTest::addColumn<Step>("step");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("rootsFolder");
        QTest::addColumn<bool>("noted");
        QTest::addColumn<bool>("onOpen");
        QTest::newRow("hard link: noted") << Step::Noted << 1 << false << true << false;
        QTest::newRow("hard link: backup made") << Step::BackupMade << 1 << false << true << false;
        QTest::newRow("hard link: 1 MiB written")
            << Step::PartWritten << 1 << false << true << false;
        QTest::newRow("hard link: 3 MiB written, on open")
            << Step::PartWritten << 3 << false << true << true;
        QTest::newRow("hard link: 3 MiB written, no recovery folder, on open")
            << Step::PartWritten << 3 << false << false << true;
        QTest::newRow("hard link: all written, not yet on the disk")
            << Step::Written << 1 << false << true << false;
        QTest::newRow("hard link: on the disk") << Step::Synced << 1 << false << true << false;
        QTest::newRow("hard link: backup removed")
            << Step::BackupRemoved << 1 << false << true << false;
        QTest::newRow("folder of root's: backup made")
            << Step::BackupMade << 1 << true << true << false;
        QTest::newRow("folder of root's: 2 MiB written")
            << Step::PartWritten << 2 << true << true << false;
        QTest::newRow("folder of root's: 2 MiB written, on open")
            << Step::PartWritten << 2 << true << true << true;
        QTest::newRow("folder of root's: on the disk")
            << Step::Synced << 1 << true << true << false;
    }

    void killsAimedIntoTheInPlaceWrite()
    {
        QFETCH(AtomicFile::InPlaceStep, step);
        QFETCH(int, count);
        QFETCH(bool, rootsFolder);
        QFETCH(bool, noted);
        QFETCH(bool, onOpen);
        constexpr uid_t Nobody = 65534;
        constexpr gid_t NoGroup = 65534;
        if (rootsFolder && ::geteuid() != 0)
            QSKIP("needs root, to give the file to another user and become them");

        const QString base = vntest::environment().root() + "/aimed/" + QTest::currentDataTag();
        const QString home = base + "/folder";
        const QString recovery = base + "/recovery";
        QVERIFY(QDir().mkpath(home) && QDir().mkpath(recovery));
        QVERIFY(::chmod(QFile::encodeName(recovery).constData(), 0700) == 0);
        const QString file = home + "/notes.txt";
        const QString otherLink = home + "/other link.txt";
        const QByteArray old = version("old", 3 << 20);
        const QByteArray replacement = version("new", 9 << 19);
        vntest::writeFile(base + "/new.txt", replacement);
        vntest::writeFile(file, old);
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0640) == 0);
        if (rootsFolder) {
            QVERIFY(::chown(QFile::encodeName(file).constData(), Nobody, NoGroup) == 0);
            QVERIFY(::chown(QFile::encodeName(recovery).constData(), Nobody, NoGroup) == 0);
            for (const QString &path : {vntest::environment().root(), base + "/..", base, home})
                QVERIFY(::chmod(QFile::encodeName(path).constData(), 0755) == 0);
        } else {
            QVERIFY(::link(QFile::encodeName(file).constData(),
                           QFile::encodeName(otherLink).constData()) == 0);
        }
        struct stat before = {};
        QVERIFY(::stat(QFile::encodeName(file).constData(), &before) == 0);

        Document document(QStringLiteral("Untitled1"));
        document.load(base + "/new.txt");
        AtomicFile::setRecoveryFolder(noted ? recovery : QString());
        const pid_t pid = reliability::startChild([&] {
            if (rootsFolder &&
                (::setgroups(0, nullptr) != 0 || ::setgid(NoGroup) != 0 || ::setuid(Nobody) != 0))
                return 3;
            killAt = step;
            killCountdown = count;
            AtomicFile::setStepHook(killAtStep);
            document.writeFile(file);
            return 0;
        });
        const reliability::ChildEnd end = reliability::waitChild(pid, 60000);
        QVERIFY2(!end.exited && end.signal == SIGKILL, "the save did not reach the step");

        // Once the backup is gone the save was complete: the new text is the
        // file's, and nothing is asked.
        const bool complete = step == AtomicFile::InPlaceStep::BackupRemoved;
        const bool wasOld = holds(file, old);
        QVERIFY(!complete || holds(file, replacement));
        const bool offered = !wasOld && !complete;
        vntest::FakeUiServices ui;
        if (offered)
            ui.answers << UiServices::AnswerYes;
        InterruptedSaveOffer::ask(nullptr, onOpen ? file : QString());
        if (!offered) {
            QVERIFY2(ui.messages.isEmpty(), qPrintable(ui.lastMessage()));
        } else {
            QCOMPARE(ui.messages.size(), 1);
            const QString backup =
                rootsFolder ? QRegularExpression::escape(recovery) + "/save-\\d+-\\d+-\\d+\\.old"
                            : QRegularExpression::escape(home) + "/\\.vellumnote-\\d+-\\d+\\.bak";
            const QRegularExpression text(
                "^The last save of " + QRegularExpression::escape(file) +
                " was cut short\\.  Its old contents are kept in " + backup +
                "\\.  Would you like to restore them\\?  No keeps the file as it is and "
                "deletes them\\.$");
            QVERIFY2(text.match(ui.messages.first().text).hasMatch(),
                     qPrintable(ui.messages.first().text));
            QCOMPARE(ui.messages.first().caption, QStringLiteral("Interrupted Save"));
            QCOMPARE(ui.messages.first().buttons, UiServices::YesNoCancel);
            // Typing never answers it, and Enter keeps both contents.
            QVERIFY(ui.messages.first().discarding);
            QCOMPARE(ui.messages.first().safeAnswer, int(UiServices::AnswerCancel));
        }
        QVERIFY2(holds(file, complete ? replacement : old), "the old contents are not back");
        struct stat after = {};
        QVERIFY(::stat(QFile::encodeName(file).constData(), &after) == 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_nlink, before.st_nlink);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_mode & 07777, mode_t(0640));

        // Nothing is left to ask about; only a temporary file of a backup
        // not yet whole may be left, for the next save to remove.
        const QRegularExpression temporary(QStringLiteral("^\\.vellumnote-\\d+-\\w{6}$"));
        for (const QString &where : {home, recovery}) {
            for (const QString &entry :
                 QDir(where).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
                if (entry != "notes.txt" && entry != "other link.txt")
                    QVERIFY2(temporary.match(entry).hasMatch(), qPrintable(where + '/' + entry));
            }
        }
        InterruptedSaveOffer::ask(nullptr, file);
        QCOMPARE(ui.messages.size(), offered ? 1 : 0);
        AtomicFile::setRecoveryFolder(QString());
    }

    // The same through the main window: it notes its saves in its recovery
    // folder, asks once it has started, and asks before a file is opened, so
    // the document shows the contents the user chose.
    void mainWindowOffersTheOldContentsBack_data()
    {
        QTest::addColumn<bool>("onOpen");
        QTest::newRow("at start") << false;
        QTest::newRow("on open") << true;
    }

    void mainWindowOffersTheOldContentsBack()
    {
        QFETCH(bool, onOpen);
        std::unique_ptr<vntest::FakeUiServices> ui;
        std::unique_ptr<TfrmMain> window;
        vntest::startMainWindow(ui, window);
        QVERIFY(!AtomicFile::recoveryFolder().isEmpty());

        const QString home = vntest::environment().root() + "/window/" + QTest::currentDataTag();
        QVERIFY(QDir().mkpath(home));
        const QString file = home + "/notes.txt";
        const QByteArray old = version("old", 3 << 20);
        vntest::writeFile(file, old);
        vntest::writeFile(home + "/new.txt", version("new", 9 << 19));
        QVERIFY(::link(QFile::encodeName(file).constData(),
                       QFile::encodeName(home + "/other link.txt").constData()) == 0);
        Document document(QStringLiteral("Untitled1"));
        document.load(home + "/new.txt");
        const pid_t pid = reliability::startChild([&] {
            killAt = AtomicFile::InPlaceStep::PartWritten;
            killCountdown = 2;
            AtomicFile::setStepHook(killAtStep);
            document.writeFile(file);
            return 0;
        });
        QCOMPARE(reliability::waitChild(pid, 60000).signal, SIGKILL);
        QVERIFY(!holds(file, old));

        ui->answers << UiServices::AnswerYes;
        if (onOpen)
            QVERIFY(window->documentSet().openDocument(file));
        else
            runCommand(window.get(), [&] { window->offerRecovery(); });
        QCOMPARE(ui->messages.size(), 1);
        QVERIFY(
            ui->messages.first().text.startsWith("The last save of " + file + " was cut short."));
        QVERIFY(holds(file, old));
        if (onOpen)
            QVERIFY(window->documentSet().activeEditor()->utf8() ==
                    std::string_view(old.constData(), size_t(old.size())));
        vntest::finishMainWindow(ui, window);
        AtomicFile::setRecoveryFolder(QString());
    }

    void nextSaveRemovesWhatDeadSavesLeft()
    {
        // A process that has ended, and one that is still running (this one's
        // parent stands in for another copy saving at this moment).
        const pid_t dead = reliability::startChild([] { return 0; });
        QVERIFY(reliability::waitChild(dead, 10000).exited);
        const QString deadLeftover = folder + "/.vellumnote-" + QString::number(dead) + "-abcdef";
        const QString liveLeftover =
            folder + "/.vellumnote-" + QString::number(::getppid()) + "-ghijkl";
        // Older versions named their temporary files after the document.
        const QString olderLeftover =
            folder + "/.report.txt.vellumnote-" + QString::number(dead) + "-abcdef";
        // A backup holds the old contents of a file written in place. The
        // next save of that same file drops it only when the file holds the
        // same bytes again; one that differs is what a save cut short left of
        // the file, and stays until the user is asked.
        vntest::writeFile(target, "before");
        const QString backupName =
            folder + "/.vellumnote-%1-" + QString::number(inodeOf(target)) + ".bak";
        const QString sameBackup = backupName.arg(dead);
        const pid_t otherDead = reliability::startChild([] { return 0; });
        QVERIFY(reliability::waitChild(otherDead, 10000).exited);
        const QString differingBackup = backupName.arg(otherDead);
        const QString otherBackup = folder + "/.vellumnote-" + QString::number(dead) + "-1.bak";
        for (const QString &path : {deadLeftover, liveLeftover, olderLeftover, otherBackup})
            vntest::writeFile(path, "half a save");
        vntest::writeFile(sameBackup, "before");
        vntest::writeFile(differingBackup, "the old contents");

        Document document(QStringLiteral("Untitled1"));
        Editor &editor = *document.editor();
        editor.setText("short");
        document.writeFile(target);
        QCOMPARE(vntest::readFile(target), QByteArray("short"));
        QVERIFY(!QFile::exists(deadLeftover));
        QVERIFY(!QFile::exists(olderLeftover));
        QVERIFY(!QFile::exists(sameBackup));
        QVERIFY(QFile::exists(liveLeftover));
        QVERIFY(QFile::exists(otherBackup));
        QCOMPARE(vntest::readFile(differingBackup), QByteArray("the old contents"));
        document.writeFile(target);
        QCOMPARE(vntest::readFile(differingBackup), QByteArray("the old contents"));
        for (const QString &path : {liveLeftover, otherBackup, differingBackup})
            QFile::remove(path);
    }
};

VN_TEST_MAIN(KilledSaveTest)
#include "tst_killedsave.moc"
