#include "app/Mainform2.h"
#include "platform/Editor.h"
#include "support/FakeUiServices.h"
#include "support/MainWindowFixture.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTabWidget>

#include <malloc.h>
#include <memory>
#include <unistd.h>

using vntest::FakeUiServices;

namespace {

constexpr int FilesPerRound = 20;
constexpr int Rounds = 10; // 200 documents opened and closed

// The resident memory of this process, after the allocator has handed back
// what it holds free: what is left is what is still in use.
qint64 residentBytes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    ::malloc_trim(0);
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

} // namespace

// Documents opened and closed through the File menu, 200 of about 1 MB each,
// must give back what they took: the resident memory after them may exceed
// that after a first warm-up round only by noise.
class DocumentMemoryTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeUiServices> ui;
    std::unique_ptr<TfrmMain> window;
    QStringList files;

    void openAndCloseRound()
    {
        for (const QString &path : std::as_const(files)) {
            ui->openAnswers << path;
            vntest::actionNamed(*window, "fileOpen")->trigger();
            // Shown and wrapped as a user would see it.
            QCoreApplication::processEvents();
        }
        QCOMPARE(window->documentSet().PageControl()->count(), 1 + FilesPerRound);
        while (window->documentSet().PageControl()->count() > 1) {
            window->documentSet().PageControl()->setCurrentIndex(
                window->documentSet().PageControl()->count() - 1);
            vntest::actionNamed(*window, "fileClose")->trigger();
            QCoreApplication::processEvents();
        }
        QCOMPARE(window->Editors().size(), 1);
        QCOMPARE(ui->messages.size(), 0);
    }

private slots:
    void initTestCase()
    {
        const QString folder = vntest::environment().root() + "/documents";
        for (int n = 0; n < FilesPerRound; ++n) {
            QByteArray bytes;
            for (int line = 0; bytes.size() < (1 << 20); ++line)
                bytes += "document " + QByteArray::number(n) + ", line " +
                         QByteArray::number(line) + ": some words to wrap and to count\r\n";
            files << folder + QStringLiteral("/document %1.txt").arg(n);
            vntest::writeFile(files.constLast(), bytes);
        }
        vntest::startMainWindow(ui, window);
        // Without word wrap: wrapping every document of 1 MB as its tab comes
        // up costs a quarter of a second here, a minute for all of them.
        vntest::actionNamed(*window, "optionsWordWrap")->trigger();
        QVERIFY(!vntest::actionNamed(*window, "optionsWordWrap")->isChecked());
    }

    void openedAndClosedDocumentsGiveTheirMemoryBack()
    {
        openAndCloseRound();
        const qint64 before = residentBytes();
        QVERIFY(before > 0);
        for (int round = 0; round < Rounds; ++round)
            openAndCloseRound();
        const qint64 after = residentBytes();
        QCOMPARE(window->findChildren<Editor *>().size(), 1);

        // A document that stayed behind would keep its 1 MB of text (and as
        // much again in its editor); even one lost editor widget without its
        // text in every tenth document would add more than this.
        const qint64 tolerance = 8 << 20;
        qInfo("resident memory after the warm-up %lld KB, after %d more documents %lld KB",
              before / 1024, Rounds * FilesPerRound, after / 1024);
        QVERIFY2(after - before < tolerance,
                 qPrintable(QStringLiteral("grew by %1 KB").arg((after - before) / 1024)));
    }

    void cleanupTestCase() { vntest::finishMainWindow(ui, window); }
};

VN_TEST_MAIN(DocumentMemoryTest)
#include "tst_documentmemory.moc"
