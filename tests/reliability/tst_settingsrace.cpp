#include "ForkedChild.h"
#include "app/AppInfo.h"
#include "app/Settings.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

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
    Settings settings;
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
        Settings settings;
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
            QVERIFY2(other.startsWith(".Vellumnote.ini.vellumnote-"), qPrintable(other));
        qInfo("%d reads during the writes; the killed writer left %lld temporary files", reads,
              qlonglong(others.size()));
    }
};

VN_TEST_MAIN(SettingsRaceTest)
#include "tst_settingsrace.moc"
