#include "recovery/RecoveryFile.h"
#include "recovery/RecoveryStore.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <memory>

#include <sys/stat.h>

Q_DECLARE_METATYPE(RecoveryRecord)

namespace {

int modeOf(const QString &path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

RecoveryRecord record(const QString &path, const QString &caption, const QByteArray &text)
{
    RecoveryRecord r;
    r.path = path;
    r.caption = caption;
    r.text = text;
    return r;
}

bool sameRecord(const RecoveryRecord &a, const RecoveryRecord &b)
{
    return a.path == b.path && a.caption == b.caption && a.encoding == b.encoding &&
           a.lineBreaks == b.lineBreaks && a.stamp == b.stamp && a.text == b.text;
}

} // namespace

class RecoveryStoreTest : public QObject
{
    Q_OBJECT

    QString folder;

    QStringList namesIn(const QString &dir) const
    {
        return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

private slots:
    void init()
    {
        folder = vntest::environment().root() + "/recovery-" + QTest::currentTestFunction();
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    }

    void recordRoundTrip_data()
    {
        QTest::addColumn<RecoveryRecord>("original");
        QTest::newRow("untitled, empty") << record({}, "Untitled3", {});
        RecoveryRecord odd = record("/home/u/two\nlines \xC3\xA9 .txt", "two\nlines é .txt",
                                    QByteArray("a\0b\r\nstamp 1 2\ntext 9\n", 22));
        odd.encoding = TextEncoding::Windows1252;
        odd.lineBreaks = LineBreakStyle::Lf;
        odd.stamp = {true, 22, 1700000000123456789, 2049, 987654321};
        QTest::newRow("odd path, NUL and field-like text, stamp") << odd;
        RecoveryRecord utf16 = record("/x.txt", "x.txt", "\xE2\x9C\x93\r");
        utf16.encoding = TextEncoding::Utf16Be;
        utf16.lineBreaks = LineBreakStyle::Cr;
        QTest::newRow("UTF-16 BE, CR") << utf16;
    }

    void recordRoundTrip()
    {
        QFETCH(RecoveryRecord, original);
        const QByteArray bytes = RecoveryFile::serialize(original);
        const std::optional<RecoveryRecord> back = RecoveryFile::parse(bytes);
        QVERIFY(back);
        QVERIFY(sameRecord(*back, original));
    }

    // A file cut anywhere, or with anything after the text, is no recovery
    // file: it is never offered as if it were the whole text.
    void incompleteOrPaddedFilesAreRefused()
    {
        RecoveryRecord r = record("/a.txt", "a.txt", "some text\r\n");
        r.stamp = {true, 11, 5, 6, 7};
        const QByteArray bytes = RecoveryFile::serialize(r);
        for (qsizetype cut = 0; cut < bytes.size(); ++cut)
            QVERIFY2(!RecoveryFile::parse(bytes.left(cut)), qPrintable(QString::number(cut)));
        QVERIFY(!RecoveryFile::parse(bytes + "x"));
        QByteArray badEncoding = bytes;
        badEncoding.replace("encoding utf8", "encoding utf9");
        QVERIFY(!RecoveryFile::parse(badEncoding));
    }

    void folderIsPrivateAndFollowsXdgStateHome()
    {
        const QByteArray saved = qgetenv("XDG_STATE_HOME");
        const QString state = vntest::environment().root() + "/other state";
        qputenv("XDG_STATE_HOME", QFile::encodeName(state));
        const QString made = RecoveryFile::folder();
        QCOMPARE(made, state + "/vellumnote/recovery");
        QCOMPARE(modeOf(made), 0700);
        QCOMPARE(modeOf(state + "/vellumnote"), 0700);

        // Somebody else could read it: refused, nothing written there.
        QFile::setPermissions(made, QFileInfo(made).permissions() | QFileDevice::ReadGroup);
        QCOMPARE(RecoveryFile::folder(), QString());

        qunsetenv("XDG_STATE_HOME");
        QCOMPARE(RecoveryFile::folder(), QDir::homePath() + "/.local/state/vellumnote/recovery");
        qputenv("XDG_STATE_HOME", saved);
    }

    // Writes are the whole text, mode 0600, in the folder and nowhere else;
    // a removal asked for after a write is never overtaken by it.
    void writesAndRemovalsInOrder()
    {
        RecoveryStore store(folder);
        QVERIFY(store.isAvailable());
        const QString kept = store.newFile();
        const QString gone = store.newFile();
        QVERIFY(kept.startsWith(folder + '/'));
        QCOMPARE_NE(kept, gone);
        const RecoveryRecord r = record("/a.txt", "a.txt", QByteArray(3 << 20, 'x') + "end");
        for (int i = 0; i < 5; ++i)
            store.write(kept, RecoveryFile::header(r, r.text.size()), r.text);
        store.write(gone, "header", "text");
        store.remove(gone);
        store.waitUntilIdle();

        const std::optional<RecoveryRecord> back = RecoveryFile::read(kept);
        QVERIFY(back);
        QVERIFY(sameRecord(*back, r));
        QCOMPARE(modeOf(kept), 0600);
        QCOMPARE(namesIn(folder),
                 QStringList({store.owner() + ".1.recovery", store.owner() + ".owner"}));

        store.removeAll();
        QCOMPARE(namesIn(folder), QStringList());
        QVERIFY(!store.isAvailable());
    }

    // Memory for the copy of a large text is made ready on the worker thread
    // and taken once, sized to the text; a small text, or one larger than
    // what was asked for, gets none.
    void memoryForALargeCopyIsMadeReadyAhead()
    {
        RecoveryStore store(folder);
        const qsizetype small = RecoveryStore::PreparedFrom - 1;
        const qsizetype large = 3 * RecoveryStore::PreparedFrom;
        store.prepareBuffer(small);
        store.waitUntilIdle();
        QVERIFY(store.takeBuffer(small).isNull());

        store.prepareBuffer(large);
        store.waitUntilIdle();
        QByteArray taken = store.takeBuffer(large);
        QCOMPARE(taken.size(), large);
        QVERIFY(store.takeBuffer(large).isNull());

        // Room for the text to grow a little after it was asked for; a text
        // twice as large is not copied into it.
        store.prepareBuffer(large);
        store.waitUntilIdle();
        QVERIFY(store.takeBuffer(2 * large).isNull());
        taken = store.takeBuffer(large + large / 32);
        QCOMPARE(taken.size(), large + large / 32);

        // Written from such memory like any other copy.
        store.prepareBuffer(large);
        store.waitUntilIdle();
        taken = store.takeBuffer(large);
        QVERIFY(!taken.isNull());
        taken.fill('t');
        const QString file = store.newFile();
        const RecoveryRecord r = record("/big.txt", "big.txt", taken);
        store.write(file, RecoveryFile::header(r, taken.size()), taken);
        store.waitUntilIdle();
        const std::optional<RecoveryRecord> back = RecoveryFile::read(file);
        QVERIFY(back);
        QVERIFY(sameRecord(*back, r));
        store.removeAll();
    }

    // Files of a copy that still runs are nobody else's; once it has ended
    // they are offered, in the order it made them, to one copy at a time.
    void orphansAreTheFilesOfEndedCopies()
    {
        auto ended = std::make_unique<RecoveryStore>(folder);
        QStringList files;
        for (const char *caption : {"first", "second", "third"}) {
            files << ended->newFile();
            const RecoveryRecord r = record({}, caption, caption);
            ended->write(files.constLast(), RecoveryFile::header(r, r.text.size()), r.text);
        }
        ended->waitUntilIdle();
        RecoveryStore running(folder);
        const QString runningFile = running.newFile();
        running.write(runningFile, RecoveryFile::header(record({}, "mine", "mine"), 4), "mine");
        running.waitUntilIdle();

        // Both copies still run: nothing is anybody else's to offer.
        QCOMPARE(OrphanClaim(folder, QString()).entries().size(), 0);
        ended.reset();
        {
            OrphanClaim claim(folder, running.owner());
            QCOMPARE(claim.entries().size(), 3);
            QCOMPARE(claim.entries().at(0).record.caption, QStringLiteral("first"));
            QCOMPARE(claim.entries().at(2).record.caption, QStringLiteral("third"));
            // Claimed: another copy starting now sees none of them.
            QCOMPARE(OrphanClaim(folder, QString()).entries().size(), 0);
        }
        // Let go without a decision: all kept for next time.
        for (const QString &file : std::as_const(files))
            QVERIFY(QFileInfo::exists(file));

        OrphanClaim claim(folder, running.owner());
        QCOMPARE(claim.entries().size(), 3);
        const QString adopted = running.newFile();
        QVERIFY(claim.adopt(1, adopted));
        claim.removeAll();
        QCOMPARE(namesIn(folder),
                 QStringList({QFileInfo(runningFile).fileName(), QFileInfo(adopted).fileName(),
                              running.owner() + ".owner"}));
        QCOMPARE(RecoveryFile::read(adopted)->text, QByteArray("second"));
    }

    // The lock is the kernel's: a copy in another process that holds it keeps
    // its files its own, and a copy killed outright leaves them to others.
    void anotherProcessesLock()
    {
        RecoveryStore probe(folder);
        const QString owner = "4242-other";
        vntest::writeFile(folder + "/" + owner + ".1.recovery",
                          RecoveryFile::serialize(record({}, "Untitled1", "kept")));
        QProcess holder;
        holder.start("flock", {"--no-fork", "-x", folder + "/" + owner + ".owner", "sleep", "30"});
        QVERIFY(holder.waitForStarted());
        QTRY_VERIFY(QFileInfo::exists(folder + "/" + owner + ".owner"));
        QTest::qWait(200);
        QCOMPARE(OrphanClaim(folder, probe.owner()).entries().size(), 0);
        holder.kill();
        holder.waitForFinished();
        QCOMPARE(OrphanClaim(folder, probe.owner()).entries().size(), 1);
    }
};

VN_TEST_MAIN(RecoveryStoreTest)
#include "tst_recoverystore.moc"
