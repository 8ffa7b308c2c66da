// The keys of the Find and Replace boxes as a real X server delivers them:
// this test runs on the xcb platform under a private X server (xvfb-run, see
// tests/CMakeLists.txt) and types with xdotool, like a user at a keyboard.

#include "app/Mainform2.h"
#include "editing/EditCommands.h"
#include "editing/Replaceform.h"
#include "platform/Editor.h"
#include "shared/AppInfo.h"
#include "support/FakeUiServices.h"
#include "support/MainWindowFixture.h"
#include "support/TestSupport.h"
#include "support/XdoTool.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

class FindBoxKeysTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<vntest::FakeUiServices> ui;
    std::unique_ptr<TfrmMain> window;

    // Runs xdotool (its keys go to whatever window has the keyboard focus)
    // while this test's event loop runs.
    void xdotool(const QStringList &arguments)
    {
        QVERIFY(vntest::runXdotool(arguments, vntest::XdotoolWait::EventLoop));
        // The key events travel through the X server back to this process.
        QTest::qWait(100);
    }

    // Presses and releases `keys` (xdotool's names, "ctrl+v").
    void type(const QString &keys) { xdotool({QStringLiteral("key"), keys}); }

    void focusBox(QLineEdit *box)
    {
        box->activateWindow();
        box->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), box);
    }

private slots:
    void initTestCase()
    {
        if (const QString why = vntest::keyboardUnavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
        vntest::startMainWindow(ui, window);
        window->documentSet().activeEditor()->setText(QStringLiteral("document text"));
        vntest::actionNamed(*window, "editReplace")->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(window->editCommands().frmReplace));
    }

    void ctrlVPastesIntoTheBoxOnce_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QStringList>("keys"); // xdotool's keydown/keyup commands
        // People let go of the two keys in either order.
        const QStringList vFirst{"keydown", "ctrl", "keydown", "v", "keyup", "v", "keyup", "ctrl"};
        const QStringList ctrlFirst{"keydown", "ctrl", "keydown", "v",
                                    "keyup",   "ctrl", "keyup",   "v"};
        QTest::newRow("Find, V up first") << "Find" << vFirst;
        QTest::newRow("Find, Ctrl up first") << "Find" << ctrlFirst;
        QTest::newRow("Replace, V up first") << "Replace" << vFirst;
        QTest::newRow("Replace, Ctrl up first") << "Replace" << ctrlFirst;
    }

    void ctrlVPastesIntoTheBoxOnce()
    {
        QFETCH(QString, box);
        QFETCH(QStringList, keys);
        QLineEdit *edit = box == "Find" ? window->editCommands().frmReplace->Find
                                        : window->editCommands().frmReplace->Replace;
        edit->clear();
        QApplication::clipboard()->setText(QStringLiteral("from the clipboard"));
        focusBox(edit);
        xdotool(keys);
        QCOMPARE(edit->text(), QStringLiteral("from the clipboard"));
        // The document saw nothing of it.
        QCOMPARE(window->documentSet().activeEditor()->text(), QStringLiteral("document text"));
    }

    // Ctrl+A and Ctrl+Z stay the main window's Edit menu keys: they act on the
    // document, not on the box; Ctrl+C and Ctrl+X are used up there too.
    void editMenuKeysGoToTheDocument()
    {
        QLineEdit *find = window->editCommands().frmReplace->Find;
        find->setText(QStringLiteral("needle"));
        find->setCursorPosition(2);
        QApplication::clipboard()->setText(QStringLiteral("kept"));
        focusBox(find);
        type(QStringLiteral("ctrl+a"));
        QCOMPARE(window->documentSet().activeEditor()->selectionLength(), qint64(13));
        QVERIFY(!find->hasSelectedText());
        type(QStringLiteral("ctrl+c"));
        type(QStringLiteral("ctrl+x"));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("kept"));
        QCOMPARE(find->text(), QStringLiteral("needle"));
        QCOMPARE(window->documentSet().activeEditor()->text(), QStringLiteral("document text"));
    }

    void cleanupTestCase()
    {
        if (window)
            vntest::finishMainWindow(ui, window);
    }
};

VN_TEST_MAIN(FindBoxKeysTest)
#include "tst_findboxkeys_x11.moc"
