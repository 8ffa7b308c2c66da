#include "app/FileTypeRegistration.h"
#include "support/RecordingDesktopIntegration.h"
#include "support/TestSupport.h"

namespace {

// The blank in the folder name shows that the path is handed on as it is, without quoting or
// splitting.
const QString Program = QStringLiteral("/opt/Vellum Note/Vellumnote22");

const DesktopEntry EditorEntry{QStringLiteral("Vellumnote"), QStringLiteral("Text Document"),
                               QStringLiteral("vellumnote"), Program};

// The requests of a registration that makes the whole association.
const QStringList WholeRegistration{
    QStringLiteral("isTextDefault()"),
    QStringLiteral("installEntry(Vellumnote, Text Document, vellumnote, "
                   "/opt/Vellum Note/Vellumnote22)"),
    QStringLiteral("makeTextDefault()"),
};

} // namespace

class TestFileTypeRegistration : public QObject
{
    Q_OBJECT

private slots:
    void freshDesktopGetsWholeAssociation();
    void existingAssociation_data();
    void existingAssociation();
    void failureStopsQuietly_data();
    void failureStopsQuietly();
};

void TestFileTypeRegistration::freshDesktopGetsWholeAssociation()
{
    // The recorder starts without an entry and without the default, so all three requests are
    // expected.
    vntest::RecordingDesktopIntegration desktop;
    registerTextFileType(desktop, Program);

    QCOMPARE(desktop.calls, WholeRegistration);
    QVERIFY(desktop.entry == EditorEntry);
    QVERIFY(desktop.textDefault);
}

void TestFileTypeRegistration::existingAssociation_data()
{
    QTest::addColumn<bool>("entryInstalled");
    QTest::addColumn<bool>("textDefault");
    QTest::addColumn<bool>("inPlace");

    // The association counts as in place when the entry is installed and is also the default. If
    // either is missing, the whole registration runs again.
    QTest::newRow("ours, entry installed") << true << true << true;
    QTest::newRow("another program's, entry installed") << true << false << false;
    QTest::newRow("ours, entry gone") << false << true << false;
}

void TestFileTypeRegistration::existingAssociation()
{
    QFETCH(bool, entryInstalled);
    QFETCH(bool, textDefault);
    QFETCH(bool, inPlace);

    // Description and program differ from EditorEntry, so the comparison below tells an entry left
    // alone from one written anew.
    const DesktopEntry oldEntry{QStringLiteral("Vellumnote"), QStringLiteral("Old description"),
                                QStringLiteral("vellumnote"), QStringLiteral("/old/Vellumnote22")};
    vntest::RecordingDesktopIntegration desktop;
    if (entryInstalled)
        desktop.entry = oldEntry;
    desktop.textDefault = textDefault;

    registerTextFileType(desktop, Program);

    // An association in place is left exactly as it is.
    QCOMPARE(desktop.calls, inPlace ? WholeRegistration.mid(0, 1) : WholeRegistration);
    QVERIFY(desktop.entry == (inPlace ? oldEntry : EditorEntry));
    // Holds in all three rows, either because the default was there before or because it was made
    // now.
    QVERIFY(desktop.textDefault);
}

void TestFileTypeRegistration::failureStopsQuietly_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<int>("callCount");
    QTest::addColumn<bool>("entryInstalled");

    // The default is never made for an entry that is not there.
    QTest::newRow("entry cannot be installed") << "installEntry" << 2 << false;
    // The failing request is recorded too: 2 means the query and the failed installation, 3 means
    // all requests with the last one failing. In that second case the installed entry stays and is
    // not taken back.
    QTest::newRow("default cannot be made") << "makeTextDefault" << 3 << true;
}

void TestFileTypeRegistration::failureStopsQuietly()
{
    QFETCH(QString, failing);
    QFETCH(int, callCount);
    QFETCH(bool, entryInstalled);

    vntest::RecordingDesktopIntegration desktop;
    desktop.failing.insert(failing);

    // A failure must not reach the caller as an exception, since the registration is not worth
    // stopping the program for.
    QVERIFY_THROWS_NO_EXCEPTION(registerTextFileType(desktop, Program));
    QCOMPARE(desktop.calls, WholeRegistration.mid(0, callCount));
    QCOMPARE(desktop.entry.has_value(), entryInstalled);
    QVERIFY(!desktop.textDefault);
}

VN_TEST_MAIN(TestFileTypeRegistration)
#include "tst_filetyperegistration.moc"
