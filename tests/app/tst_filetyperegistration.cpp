#include "app/FileTypeRegistration.h"
#include "support/RecordingRegistry.h"
#include "support/TestSupport.h"

namespace {

const QString Program = QStringLiteral("/opt/Vellum Note/Vellumnote22");

// The calls of a registration that writes the whole association.
QStringList wholeRegistration()
{
    return {
        QStringLiteral("setRootKey(ClassesRoot)"),
        QStringLiteral("openKey(VellumnoteFile, create)"),
        QStringLiteral("openKey(DefaultIcon, create)"),
        QStringLiteral("writeString(, /opt/Vellum Note/Vellumnote22,0)"),
        QStringLiteral("closeKey()"),
        QStringLiteral("openKey(.txt, create)"),
        QStringLiteral("readString()"),
        QStringLiteral("writeString(, VellumnoteFile)"),
        QStringLiteral("closeKey()"),
        QStringLiteral("openKey(VellumnoteFile, create)"),
        QStringLiteral("writeString(, Text Document)"),
        QStringLiteral("openKey(shell, create)"),
        QStringLiteral("writeString(, open)"),
        QStringLiteral("openKey(open, create)"),
        QStringLiteral("writeString(, &Open)"),
        QStringLiteral("openKey(command, create)"),
        QStringLiteral("writeString(, \"/opt/Vellum Note/Vellumnote22\" \"%1\")"),
        QStringLiteral("closeKey()"),
    };
}

// The calls up to and including the first one equal to last, then the final
// close.
QStringList registrationEndingAt(const QString &last)
{
    const QStringList whole = wholeRegistration();
    const qsizetype index = whole.indexOf(last);
    if (index < 0)
        qFatal("no such call in the registration: %s", qPrintable(last));
    return whole.mid(0, index + 1) << QStringLiteral("closeKey()");
}

} // namespace

class TestFileTypeRegistration : public QObject
{
    Q_OBJECT

private slots:
    void freshRegistryGetsWholeAssociation();
    void existingTxtValue_data();
    void existingTxtValue();
    void failureStopsQuietly_data();
    void failureStopsQuietly();
};

void TestFileTypeRegistration::freshRegistryGetsWholeAssociation()
{
    vntest::RecordingRegistry registry;
    RegisterTextFileType(registry, Program);

    QCOMPARE(registry.calls, wholeRegistration());
    const QMap<QString, QMap<QString, QString>> expected{
        {".txt", {{"", "VellumnoteFile"}}},
        {"vellumnotefile", {{"", "Text Document"}}},
        {"vellumnotefile\\defaulticon", {{"", Program + ",0"}}},
        {"vellumnotefile\\shell", {{"", "open"}}},
        {"vellumnotefile\\shell\\open", {{"", "&Open"}}},
        {"vellumnotefile\\shell\\open\\command", {{"", '"' + Program + "\" \"%1\""}}},
    };
    QCOMPARE(registry.keys, expected);
}

void TestFileTypeRegistration::existingTxtValue_data()
{
    QTest::addColumn<QString>("txtValue");
    QTest::addColumn<bool>("rewritesAll");

    QTest::newRow("ours exactly") << "VellumnoteFile" << false;
    QTest::newRow("ours in lower case") << "vellumnotefile" << true;
    QTest::newRow("ours in capitals") << "VELLUMNOTEFILE" << true;
    QTest::newRow("ours with a trailing space") << "VellumnoteFile " << true;
    QTest::newRow("the uninstaller's type") << "TextFile" << true;
    QTest::newRow("empty") << "" << true;
}

void TestFileTypeRegistration::existingTxtValue()
{
    QFETCH(QString, txtValue);
    QFETCH(bool, rewritesAll);

    vntest::RecordingRegistry registry;
    registry.keys[".txt"][""] = txtValue;
    registry.keys[".txt"]["Content Type"] = "text/plain";
    registry.keys["vellumnotefile"][""] = "Old description";
    registry.keys["vellumnotefile\\defaulticon"][""] = "/old/Vellumnote22,0";
    registry.keys["vellumnotefile\\shell\\open\\command"][""] = "/old/Vellumnote22 \"%1\"";
    registry.keys["vellumnotefile\\shell\\open\\command"]["Other"] = "kept";

    RegisterTextFileType(registry, Program);

    QCOMPARE(registry.calls, rewritesAll ? wholeRegistration()
                                         : registrationEndingAt(QStringLiteral("readString()")));
    // The icon follows the program wherever it now lives, in every case.
    QCOMPARE(registry.value("VellumnoteFile\\DefaultIcon"), Program + ",0");
    QCOMPARE(registry.value(".txt"), rewritesAll ? QStringLiteral("VellumnoteFile") : txtValue);
    QCOMPARE(registry.value("VellumnoteFile"),
             rewritesAll ? QStringLiteral("Text Document") : QStringLiteral("Old description"));
    QCOMPARE(registry.value("VellumnoteFile\\shell\\open\\command"),
             rewritesAll ? '"' + Program + "\" \"%1\""
                         : QStringLiteral("/old/Vellumnote22 \"%1\""));
    // Values other than the defaults are never touched.
    QCOMPARE(registry.value(".txt", "Content Type"), QStringLiteral("text/plain"));
    QCOMPARE(registry.value("VellumnoteFile\\shell\\open\\command", "Other"),
             QStringLiteral("kept"));
}

void TestFileTypeRegistration::failureStopsQuietly_data()
{
    QTest::addColumn<QString>("refusedKey");
    QTest::addColumn<int>("failWritesFrom");
    QTest::addColumn<QString>("lastCall");

    // A refused key leaves the key before it current: anything written after
    // the refusal would land there.
    QTest::newRow("file type refused")
        << "vellumnotefile" << 0 << "openKey(VellumnoteFile, create)";
    QTest::newRow("DefaultIcon refused")
        << "vellumnotefile\\defaulticon" << 0 << "openKey(DefaultIcon, create)";
    QTest::newRow(".txt refused") << ".txt" << 0 << "openKey(.txt, create)";
    QTest::newRow("shell refused") << "vellumnotefile\\shell" << 0 << "openKey(shell, create)";
    QTest::newRow("open refused") << "vellumnotefile\\shell\\open" << 0 << "openKey(open, create)";
    QTest::newRow("command refused")
        << "vellumnotefile\\shell\\open\\command" << 0 << "openKey(command, create)";

    QTest::newRow("icon not writable")
        << "" << 1 << "writeString(, /opt/Vellum Note/Vellumnote22,0)";
    QTest::newRow(".txt not writable") << "" << 2 << "writeString(, VellumnoteFile)";
    QTest::newRow("description not writable") << "" << 3 << "writeString(, Text Document)";
    QTest::newRow("verb not writable") << "" << 5 << "writeString(, &Open)";
    QTest::newRow("command not writable")
        << "" << 6 << "writeString(, \"/opt/Vellum Note/Vellumnote22\" \"%1\")";
}

void TestFileTypeRegistration::failureStopsQuietly()
{
    QFETCH(QString, refusedKey);
    QFETCH(int, failWritesFrom);
    QFETCH(QString, lastCall);

    vntest::RecordingRegistry registry;
    if (!refusedKey.isEmpty())
        registry.refusedKeys.insert(refusedKey);
    registry.failWritesFrom = failWritesFrom;

    QVERIFY_THROWS_NO_EXCEPTION(RegisterTextFileType(registry, Program));
    QCOMPARE(registry.calls, registrationEndingAt(lastCall));
}

VN_TEST_MAIN(TestFileTypeRegistration)
#include "tst_filetyperegistration.moc"
