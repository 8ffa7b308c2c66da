#include "recovery/RecoveryFile.h"
#include "recovery/RecoveryStore.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <memory>

#include <csignal>

#include <sys/resource.h>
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

std::string_view view(const QByteArray &bytes, qsizetype from, qsizetype length)
{
    return std::string_view(bytes.constData() + from, size_t(length));
}

// Hands in `r`'s text in slices of the store's size, each split in two
// parts at `split` bytes (as a slice across the editor's gap is), up to
// `upTo` bytes of it (all of it: -1); finishes the write when all is in.
void writeSliced(RecoveryStore &store, const QString &file, const RecoveryRecord &r,
                 qsizetype split = 0, qsizetype upTo = -1)
{
    const QByteArray &text = r.text;
    const qsizetype end = upTo < 0 ? text.size() : upTo;
    store.beginWrite(file, RecoveryFile::header(r, text.size()), text.size());
    for (qsizetype at = 0; at < end;) {
        const qsizetype bytes = qMin(store.sliceBytes(), end - at);
        const qsizetype first = qMin(split, bytes);
        QVERIFY(store.appendSlice(
            file, {view(text, at, first), view(text, at + first, bytes - first)}, true));
        at += bytes;
    }
    if (upTo < 0)
        store.finishWrite(file);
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
        folder = vntest::privateFolder(QStringLiteral("recovery-") + QTest::currentTestFunction() +
                                       '-' + QTest::currentDataTag());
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
        RecoveryRecord japanese = record("/j.txt", "j.txt", "\xE3\x81\x82\n");
        japanese.encoding = *TextEncoding::fromName("Shift_JIS");
        QTest::newRow("Shift_JIS") << japanese;
        RecoveryRecord wide = record("/w.txt", "w.txt", "w\r\n");
        wide.encoding = TextEncoding::Utf32Le;
        QTest::newRow("UTF-32 LE, a name with a blank") << wide;
    }

    // The names recovery files have always used still read as they did.
    void olderRecoveryFilesStillRead()
    {
        RecoveryRecord r = record("/a.txt", "a.txt", "text\r\n");
        r.encoding = TextEncoding::Utf16Le;
        const QByteArray bytes = RecoveryFile::serialize(r);
        QVERIFY(bytes.contains("\nencoding utf16le\n"));
        for (const auto &[name, encoding] :
             {std::pair{"utf8", TextEncoding::Utf8}, std::pair{"utf8bom", TextEncoding::Utf8Bom},
              std::pair{"windows1252", TextEncoding::Windows1252},
              std::pair{"utf16be", TextEncoding::Utf16Be}}) {
            QByteArray older = bytes;
            older.replace("encoding utf16le", QByteArray("encoding ") + name);
            const std::optional<RecoveryRecord> back = RecoveryFile::parse(older);
            QVERIFY(back);
            QCOMPARE(back->encoding, encoding);
        }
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

        // Somebody else could read it: refused, nothing written there; the
        // user's own folder under the temporary folder takes its place.
        QFile::setPermissions(made, QFileInfo(made).permissions() | QFileDevice::ReadGroup);
        const QString temp = vntest::privateFolder("tmp for a refused recovery folder");
        qputenv("TMPDIR", QFile::encodeName(temp));
        const PrivateFolder choice = RecoveryFile::folderChoice();
        qunsetenv("TMPDIR");
        QCOMPARE(choice.path, temp + "/vellumnote-" + QString::number(::getuid()) + "/recovery");
        QCOMPARE(choice.refused, made);
        QCOMPARE(choice.reason, QStringLiteral("other users may open it (mode 0740)"));
        QCOMPARE(QDir(made).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

        qunsetenv("XDG_STATE_HOME");
        QCOMPARE(RecoveryFile::folder(), QDir::homePath() + "/.local/state/vellumnote/recovery");
        qputenv("XDG_STATE_HOME", saved);
    }

    void slicedWriteIsTheWholeText_data()
    {
        QTest::addColumn<qsizetype>("sliceBytes");
        QTest::addColumn<qsizetype>("split"); // where each slice's first part ends
        QTest::addColumn<QByteArray>("text");
        QByteArray varied(3 * 4096 + 17, Qt::Uninitialized);
        for (qsizetype i = 0; i < varied.size(); ++i)
            varied[i] = char(i * 7 + i / 251);
        QTest::newRow("empty text") << qsizetype(4096) << qsizetype(0) << QByteArray();
        QTest::newRow("one slice") << qsizetype(1 << 20) << qsizetype(0) << varied;
        QTest::newRow("slices and a short last one") << qsizetype(4096) << qsizetype(0) << varied;
        QTest::newRow("slices in two parts") << qsizetype(4096) << qsizetype(1000) << varied;
        QTest::newRow("byte by byte") << qsizetype(1) << qsizetype(1) << varied.left(300);
        QTest::newRow("default slices")
            << RecoveryStore::DefaultSliceBytes << qsizetype(12345)
            << QByteArray(2 * RecoveryStore::DefaultSliceBytes + 3, 'x') + "end";
    }

    void slicedWriteIsTheWholeText()
    {
        QFETCH(qsizetype, sliceBytes);
        QFETCH(qsizetype, split);
        QFETCH(QByteArray, text);
        RecoveryStore store(folder, sliceBytes);
        QCOMPARE(store.sliceBytes(), sliceBytes);
        const QString file = store.newFile();
        RecoveryRecord r = record("/a.txt", "a.txt", text);
        r.stamp = {true, 11, 5, 6, 7};
        writeSliced(store, file, r, split);
        store.waitUntilIdle();
        const std::optional<RecoveryRecord> back = RecoveryFile::read(file);
        QVERIFY(back);
        QVERIFY(sameRecord(*back, r));
        QCOMPARE(modeOf(file), 0600);
        // The temporary file went with the rename.
        QCOMPARE(namesIn(folder),
                 QStringList({QFileInfo(file).fileName(), store.owner() + ".owner"}));
    }

    // Writes and removals of a file happen in the order asked for: a removal
    // asked for after a write is never overtaken by it, and nothing is
    // written outside the folder.
    void writesAndRemovalsInOrder()
    {
        RecoveryStore store(folder, 1 << 20);
        QVERIFY(store.isAvailable());
        const QString kept = store.newFile();
        const QString gone = store.newFile();
        QVERIFY(kept.startsWith(folder + '/'));
        QCOMPARE_NE(kept, gone);
        const RecoveryRecord r = record("/a.txt", "a.txt", QByteArray(3 << 20, 'x') + "end");
        for (int i = 0; i < 5; ++i)
            writeSliced(store, kept, r);
        writeSliced(store, gone, record({}, "gone", QByteArray(3 << 20, 'g')));
        store.remove(gone);
        store.waitUntilIdle();

        const std::optional<RecoveryRecord> back = RecoveryFile::read(kept);
        QVERIFY(back);
        QVERIFY(sameRecord(*back, r));
        QCOMPARE(modeOf(kept), 0600);
        QCOMPARE(namesIn(folder),
                 QStringList({QFileInfo(kept).fileName(), store.owner() + ".owner"}));

        store.removeAll();
        QCOMPARE(namesIn(folder), QStringList());
        QVERIFY(!store.isAvailable());
    }

    void abandonedWriteKeepsThePreviousFile_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("abandoned") << "abandon";
        QTest::newRow("begun anew, and that abandoned") << "begin again";
        QTest::newRow("the store ends") << "end";
        QTest::newRow("the program ends normally") << "remove all";
    }

    // A write given up half-way leaves the previous version whole and no
    // temporary file behind.
    void abandonedWriteKeepsThePreviousFile()
    {
        QFETCH(QString, how);
        auto store = std::make_unique<RecoveryStore>(folder, 4096);
        const QString file = store->newFile();
        const QString owner = store->owner();
        const RecoveryRecord previous = record({}, "Untitled1", QByteArray(5 * 4096, 'p'));
        writeSliced(*store, file, previous);
        store->waitUntilIdle();

        const RecoveryRecord next = record({}, "Untitled1", QByteArray(9 * 4096 + 1, 'n'));
        writeSliced(*store, file, next, 0, 4 * 4096);
        if (how == "abandon") {
            store->abandonWrite(file);
        } else if (how == "begin again") {
            writeSliced(*store, file, next, 0, 2 * 4096);
            store->abandonWrite(file);
        } else if (how == "end") {
            store.reset();
        } else {
            store->removeAll();
            QCOMPARE(namesIn(folder), QStringList());
            return;
        }
        if (store) {
            store->waitUntilIdle();
            // Slices of an abandoned write are taken, and go nowhere.
            QVERIFY(store->appendSlice(file, {view(next.text, 0, 10)}, false));
            store->finishWrite(file);
            store->waitUntilIdle();
        }
        const std::optional<RecoveryRecord> back = RecoveryFile::read(file);
        QVERIFY(back);
        QVERIFY(sameRecord(*back, previous));
        QCOMPARE(namesIn(folder), QStringList({QFileInfo(file).fileName(), owner + ".owner"}));
    }

    // A removal asked for while a write is under way abandons it: no file
    // and no temporary file are left; a write begun later is whole again.
    void removalDuringAWrite()
    {
        RecoveryStore store(folder, 4096);
        const QString file = store.newFile();
        const RecoveryRecord r = record("/b.txt", "b.txt", QByteArray(8 * 4096, 'b'));
        writeSliced(store, file, r);
        writeSliced(store, file, r, 0, 3 * 4096);
        store.remove(file);
        store.waitUntilIdle();
        QCOMPARE(namesIn(folder), QStringList({store.owner() + ".owner"}));

        writeSliced(store, file, r, 100);
        store.waitUntilIdle();
        const std::optional<RecoveryRecord> back = RecoveryFile::read(file);
        QVERIFY(back);
        QVERIFY(sameRecord(*back, r));
    }

    // A write that fails (here: the file size limit) keeps the file it had,
    // and leaves no temporary file behind.
    void failedWriteKeepsThePreviousFile()
    {
        RecoveryStore store(folder, 4096);
        const QString file = store.newFile();
        const RecoveryRecord previous = record({}, "Untitled1", "before");
        writeSliced(store, file, previous);
        store.waitUntilIdle();

        rlimit saved = {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 2 * 4096;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression("cannot write the recovery file .*: File too large"));
        writeSliced(store, file, record({}, "Untitled1", QByteArray(3 * 4096, 'n')));
        store.waitUntilIdle();
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, savedSignal);

        QVERIFY(sameRecord(*RecoveryFile::read(file), previous));
        QCOMPARE(namesIn(folder),
                 QStringList({QFileInfo(file).fileName(), store.owner() + ".owner"}));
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
            writeSliced(*ended, files.constLast(), r);
        }
        ended->waitUntilIdle();
        RecoveryStore running(folder);
        const QString runningFile = running.newFile();
        writeSliced(running, runningFile, record({}, "mine", "mine"));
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
