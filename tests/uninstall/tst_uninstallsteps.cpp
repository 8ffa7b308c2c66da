#include "app/FileTypeRegistration.h"
#include "support/RecordingRegistry.h"
#include "support/TestSupport.h"
#include "uninstall/UninstallSteps.h"

namespace {

// Every call of a whole run, the last one the closing of the freed registry.
const QStringList FullRun{
    "setRootKey(ClassesRoot)",
    "deleteKey(VellumnoteFile\\Shell\\Open\\Command)",
    "deleteKey(VellumnoteFile\\Shell\\Open)",
    "deleteKey(VellumnoteFile\\Shell)",
    "deleteKey(VellumnoteFile)",
    "openKey(.txt, create)",
    "writeString(, TextFile)",
    "closeKey()",
    "openKey(TextFile, create)",
    "writeString(, Text Document)",
    "openKey(shell, create)",
    "writeString(, open)",
    "openKey(open, create)",
    "writeString(, &Open)",
    "openKey(command, create)",
    "writeString(, c:\\windows\\NOTEPAD.EXE %1)",
    "closeKey()",
    "openKey(TextFile\\DefaultIcon, create)",
    "writeString(, C:\\WINDOWS\\NOTEPAD.EXE,0)",
    "closeKey()",
    "closeKey()",
};

// The first `count` calls of a whole run, then the closing.
QStringList endedAfter(qsizetype count)
{
    return FullRun.mid(0, count) << QStringLiteral("closeKey()");
}

// The whole registry, one line per value and one per key without values.
QStringList contents(const vntest::RecordingRegistry &registry)
{
    QStringList lines;
    for (auto key = registry.keys.cbegin(); key != registry.keys.cend(); ++key) {
        if (key->isEmpty())
            lines << key.key();
        for (auto value = key->cbegin(); value != key->cend(); ++value)
            lines << key.key() + (value.key().isEmpty() ? QString() : '[' + value.key() + ']') +
                         '=' + value.value();
    }
    lines.sort();
    return lines;
}

enum class Start { Empty, Associated };

const QStringList GivenBack{
    ".txt=TextFile",
    "textfile=Text Document",
    "textfile\\defaulticon=C:\\WINDOWS\\NOTEPAD.EXE,0",
    "textfile\\shell=open",
    "textfile\\shell\\open=&Open",
    "textfile\\shell\\open\\command=c:\\windows\\NOTEPAD.EXE %1",
};

// What the system's own text file type held before the editor took .txt
// over, besides the four values the uninstaller writes.
const QStringList SystemExtras{
    "textfile[EditFlags]=0x00210000",
    "textfile\\shell\\print\\command=notepad /p %1",
};

QStringList sorted(QStringList lines)
{
    lines.sort();
    return lines;
}

} // namespace

Q_DECLARE_METATYPE(Start)

class TestUninstallSteps : public QObject
{
    Q_OBJECT

private slots:
    void callSequence_data();
    void callSequence();
};

void TestUninstallSteps::callSequence_data()
{
    QTest::addColumn<Start>("start");
    QTest::addColumn<int>("failWritesFrom"); // counted from Uninstall's first write
    QTest::addColumn<QString>("refusedKey");
    QTest::addColumn<QStringList>("expectedCalls");
    QTest::addColumn<QStringList>("expectedContents");

    QTest::newRow("fresh registry") << Start::Empty << 0 << QString() << FullRun << GivenBack;
    QTest::newRow("association in place, other TextFile values kept")
        << Start::Associated << 0 << QString() << FullRun << sorted(GivenBack + SystemExtras);
    // The third write is the one into TextFile\shell: the keys below are not
    // touched, nor DefaultIcon after them.
    QTest::newRow("write fails half-way")
        << Start::Associated << 3 << QString() << endedAfter(12)
        << sorted(QStringList{".txt=TextFile", "textfile=Text Document"} + SystemExtras);
    QTest::newRow("first write fails, deletions done")
        << Start::Associated << 1 << QString() << endedAfter(7)
        << sorted(QStringList{".txt=VellumnoteFile"} + SystemExtras);
    // "open" must not land in TextFile, the key still current.
    QTest::newRow("key refused half-way")
        << Start::Associated << 0 << QStringLiteral("textfile\\shell") << endedAfter(11)
        << sorted(QStringList{".txt=TextFile", "textfile=Text Document"} + SystemExtras);
}

void TestUninstallSteps::callSequence()
{
    QFETCH(Start, start);
    QFETCH(int, failWritesFrom);
    QFETCH(QString, refusedKey);
    QFETCH(QStringList, expectedCalls);
    QFETCH(QStringList, expectedContents);

    vntest::RecordingRegistry registry;
    // The registry counts writes from its creation on.
    int earlierWrites = 0;
    if (start == Start::Associated) {
        registry.keys["textfile"]["EditFlags"] = "0x00210000";
        registry.keys["textfile\\shell\\print\\command"][""] = "notepad /p %1";
        registry.keys["textfile\\shell\\print"];
        registry.keys["textfile\\shell"];
        RegisterTextFileType(registry, "/opt/vn/Vellumnote22");
        QVERIFY(registry.hasKey("VellumnoteFile\\shell\\open\\command"));
        QCOMPARE(registry.value(".txt"), QStringLiteral("VellumnoteFile"));
        earlierWrites = int(registry.calls.filter(QStringLiteral("writeString(")).size());
        registry.calls.clear();
    }
    if (failWritesFrom > 0)
        registry.failWritesFrom = earlierWrites + failWritesFrom;
    if (!refusedKey.isEmpty())
        registry.refusedKeys << refusedKey;

    QVERIFY_THROWS_NO_EXCEPTION(UnregisterTextFileType(registry));

    QCOMPARE(registry.calls, expectedCalls);
    QStringList remaining = contents(registry);
    // Keys that only hold other keys say nothing of their own.
    remaining.removeIf([&](const QString &line) {
        return !line.contains('=') &&
               std::any_of(remaining.cbegin(), remaining.cend(),
                           [&](const QString &other) { return other.startsWith(line + '\\'); });
    });
    QCOMPARE(remaining, expectedContents);
}

VN_TEST_MAIN(TestUninstallSteps)
#include "tst_uninstallsteps.moc"
