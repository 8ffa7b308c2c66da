#include "app/Mainform2.h"
#include "app/ReopenMenu.h"
#include "platform/Editor.h"
#include "shared/AppInfo.h"
#include "support/FakeUiServices.h"
#include "support/MainWindowFixture.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QtTest>

#include <memory>

using vntest::FakeUiServices;

// A file named relative to the folder the program was started in, then a
// file dialog used in other folders (which changes the current folder), then
// Save: the edits must land in the file that was opened, and nowhere else,
// above all not in a file of the same relative name in the folder the dialog
// was last used in.
class RelativePathsTest : public QObject
{
    Q_OBJECT

    QString base;
    QString startFolder;

private slots:
    void initTestCase()
    {
        base = vntest::environment().root() + "/relative";
        startFolder = QDir::currentPath();
    }

    void cleanup() { QDir::setCurrent(startFolder); }

    void saveWritesTheFileThatWasOpened_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("from");   // the folder started in, below base
        QTest::addColumn<QString>("target"); // the file it names, below base
        QTest::addColumn<QString>("shown");  // the path the program keeps, below base

        QTest::newRow("bare name") << "a.txt"
                                   << "one"
                                   << "one/a.txt"
                                   << "one/a.txt";
        QTest::newRow("dot slash") << "./a.txt"
                                   << "one"
                                   << "one/a.txt"
                                   << "one/a.txt";
        QTest::newRow("parent") << "../x/a.txt"
                                << "one"
                                << "x/a.txt"
                                << "x/a.txt";
        QTest::newRow("symbolic link to a folder") << "link/a.txt"
                                                   << ""
                                                   << "real/a.txt"
                                                   << "link/a.txt";
        QTest::newRow("parent of a symbolic link") << "link/../b.txt"
                                                   << ""
                                                   << "deep/b.txt"
                                                   << "deep/b.txt";
    }

    void saveWritesTheFileThatWasOpened()
    {
        QFETCH(QString, argument);
        QFETCH(QString, from);
        QFETCH(QString, target);
        QFETCH(QString, shown);

        const QString root = base + '/' + QTest::currentDataTag();
        // Folders the file dialogs are used in; each holds a decoy under the
        // same relative name.
        const QString openFolder = root + "/elsewhere/open";
        const QString saveFolder = root + "/elsewhere/save";
        QVERIFY(QDir().mkpath(root + "/one"));
        QVERIFY(QDir().mkpath(root + "/deep/real"));
        QVERIFY(QFile::link(root + "/deep/real", root + "/link"));
        QVERIFY(QFile::link(root + "/deep/real", root + "/real"));
        vntest::writeFile(root + '/' + target, "the original");
        QStringList decoys;
        for (const QString &folder : {openFolder + "/in", saveFolder + "/in"}) {
            QVERIFY(QDir().mkpath(folder + "/link"));
            decoys << folder + '/' + argument;
            vntest::writeFile(decoys.constLast(), "a decoy");
        }
        vntest::writeFile(openFolder + "/other.txt", "other");

        QVERIFY(QDir::setCurrent(root + '/' + from));
        auto ui = std::make_unique<FakeUiServices>();
        auto window = std::make_unique<TfrmMain>(argument);
        window->Show();
        QCOMPARE(window->FilePaths().constFirst(), root + '/' + shown);
        QCOMPARE(window->reopenMenu().list().entries().value(0), root + '/' + shown);

        // Open, then Save As elsewhere: both move the current folder.
        ui->openAnswers << openFolder + "/in/../other.txt";
        vntest::actionNamed(*window, "fileOpen")->trigger();
        QCOMPARE(window->FilePaths().constLast(), openFolder + "/other.txt");
        QCOMPARE(QDir::currentPath(), openFolder);
        vntest::actionNamed(*window, "fileNew")->trigger();
        ui->saveAnswers << "new.txt"; // as a dialog might hand back a bare name
        QVERIFY(QDir::setCurrent(saveFolder + "/in"));
        vntest::actionNamed(*window, "fileSaveAs")->trigger();
        QCOMPARE(window->FilePaths().constLast(), saveFolder + "/in/new.txt");

        // Back to the first document: its edits go to its own file.
        window->documentSet().PageControl()->setCurrentIndex(0);
        window->documentSet().activeEditor()->setText(QStringLiteral("edited"));
        vntest::actionNamed(*window, "fileSave")->trigger();
        QCOMPARE(ui->messages.size(), 0);
        QCOMPARE(vntest::readFile(root + '/' + target), QByteArray("edited"));
        for (const QString &decoy : std::as_const(decoys))
            QCOMPARE(vntest::readFile(decoy), QByteArray("a decoy"));
        QCOMPARE(vntest::readFile(openFolder + "/other.txt"), QByteArray("other"));
        window.reset();
    }
};

VN_TEST_MAIN(RelativePathsTest)
#include "tst_relativepaths.moc"
