/*
 * Drives a real main window through its actions, buttons and swatches and checks what the commands
 * change in the open documents, in the values new documents start with, in the status bar and in
 * the stored settings. Before each test init() removes the settings file and makes a fresh
 * FakeUiServices; the test then builds its window with start(). Answers to the colour and font
 * dialogs are queued on the fake before the command that asks for them. The window is local to the
 * test, so it is gone before cleanup() releases the fake.
 */
#include "app/Mainform2.h"
#include "platform/Editor.h"
#include "shared/AppInfo.h"
#include "shared/ColorSwatch.h"
#include "shared/Settings.h"
#include "support/FakeUiServices.h"
#include "support/MainWindowFixture.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QToolButton>

#include <memory>

using vntest::FakeUiServices;

class ViewStateTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeUiServices> ui;

    // Anything the window should find at startup, such as stored settings, has to be in place
    // before this call. The events are processed once so that work queued by showing the window is
    // done before the test looks at it.
    static std::unique_ptr<TfrmMain> start()
    {
        auto window = std::make_unique<TfrmMain>(QString());
        window->Show();
        QCoreApplication::processEvents();
        return window;
    }

private slots:
    void init()
    {
        // Settings left by an earlier test would otherwise decide the fonts, colours, word wrap
        // and toolbar of this one.
        QFile::remove(AppInfo::settingsFilePath());
        ui = std::make_unique<FakeUiServices>();
    }

    void cleanup()
    {
        // A request the test did not prepare for shows up in this list and fails the test, even if
        // the test's own checks passed.
        QCOMPARE(ui->unexpected, QStringList());
        ui.reset();
    }

    void storedBoldItalicReachesEveryNewDocument()
    {
        Settings settings;
        settings.writeInteger("Font", "Bold", 1);
        // Stored as 7 rather than 1: a value other than zero has to count as on.
        settings.writeInteger("Font", "Italic", 7);
        // The values must be written out before start() builds the window that reads them.
        QVERIFY(settings.flush());
        auto window = start();
        QVERIFY(window->Editors().at(0)->documentFont().bold());
        vntest::actionNamed(*window, "fileNew")->trigger();
        QVERIFY(window->documentSet().activeEditor()->documentFont().bold());
        QVERIFY(window->documentSet().activeEditor()->documentFont().italic());
    }

    void textColourLeavesTheTemplateUntilTheNextFontCommand()
    {
        auto window = start();
        ui->colorAnswers << QColor(Qt::red);
        vntest::actionNamed(*window, "colorsFont")->trigger();
        // Colour values keep red in the lowest byte, so pure red is 0x0000FF, which is 255.
        QCOMPARE(window->Editors().at(0)->textColorValue(), 255);
        QCOMPARE(vntest::widgetNamed<ColorSwatch>(*window, "shapeFontColor")->colorValue(), 255);

        vntest::actionNamed(*window, "fileNew")->trigger();
        // The new document still starts with colour 0: the colour command changed the active
        // document but not the template.
        QCOMPARE(window->documentSet().activeEditor()->textColorValue(), 0);

        // The font command takes the active document's colour into the
        // template even when its dialog is cancelled.
        window->documentSet().PageControl()->setCurrentIndex(0);
        // A default QFont queued as the answer plays the cancelled dialog.
        ui->fontAnswers << QFont();
        vntest::actionNamed(*window, "optionsFontChange")->trigger();
        vntest::actionNamed(*window, "fileNew")->trigger();
        QCOMPARE(window->documentSet().activeEditor()->textColorValue(), 255);
    }

    void fontChangeReachesEveryDocumentAndRestoresTheCursor()
    {
        auto window = start();
        vntest::actionNamed(*window, "fileNew")->trigger();
        vntest::actionNamed(*window, "fileNew")->trigger();
        // The middle one of three tabs is made active, so the change has to reach documents on
        // both sides of it as well.
        window->documentSet().PageControl()->setCurrentIndex(1);
        QFont chosen("DejaVu Serif", 15);
        chosen.setItalic(true);
        ui->fontAnswers << chosen;
        vntest::widgetNamed<QToolButton>(*window, "btnFont")->click();
        for (const Editor *editor : window->Editors()) {
            QCOMPARE(editor->documentFont().family(), QStringLiteral("DejaVu Serif"));
            QCOMPARE(editor->documentFont().pointSize(), 15);
            QVERIFY(editor->documentFont().italic());
        }
        // Null means that no override cursor is left on Qt's stack: whatever the command set while
        // it worked has been restored.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void backgroundReachesEveryDocumentAndNewOnes()
    {
        auto window = start();
        vntest::actionNamed(*window, "fileNew")->trigger();
        ui->colorAnswers << QColor(0, 0, 255);
        vntest::actionNamed(*window, "colorsBackground")->trigger();
        // Blue sits in the highest byte of the value, so QColor(0, 0, 255) reads back as 0xFF0000.
        QCOMPARE(window->Editors().at(0)->backgroundColorValue(), 0xFF0000);
        QCOMPARE(window->Editors().at(1)->backgroundColorValue(), 0xFF0000);
        QCOMPARE(vntest::widgetNamed<ColorSwatch>(*window, "shapeBackgroundColor")->colorValue(),
                 0xFF0000);
        vntest::actionNamed(*window, "fileNew")->trigger();
        QCOMPARE(window->documentSet().activeEditor()->backgroundColorValue(), 0xFF0000);
        // A cancelled dialog changes nothing.
        ui->colorAnswers << QColor();
        vntest::actionNamed(*window, "colorsBackground")->trigger();
        QCOMPARE(vntest::widgetNamed<ColorSwatch>(*window, "shapeBackgroundColor")->colorValue(),
                 0xFF0000);
    }

    void wordWrapIsSharedByAllDocuments()
    {
        auto window = start();
        // With no settings file, word wrap starts switched on.
        QVERIFY(vntest::actionNamed(*window, "optionsWordWrap")->isChecked());
        vntest::actionNamed(*window, "optionsWordWrap")->trigger();
        QVERIFY(!vntest::actionNamed(*window, "optionsWordWrap")->isChecked());
        vntest::actionNamed(*window, "fileNew")->trigger();
        // A new document takes the current shared state, not the default.
        QVERIFY(!window->documentSet().activeEditor()->wordWrap());
        vntest::actionNamed(*window, "optionsWordWrap")->trigger();
        QVERIFY(vntest::actionNamed(*window, "optionsWordWrap")->isChecked());
        for (const Editor *editor : window->Editors())
            QVERIFY(editor->wordWrap());
    }

    void statusShowsTheDisplayedLineWithWordWrap()
    {
        auto window = start();
        // The text below is 60 words of 7 characters, 420 in all, which is too long for one line
        // of a window this narrow.
        window->resize(400, 300);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        Editor *editor = window->documentSet().activeEditor();
        QString words;
        for (int i = 0; i < 60; ++i)
            words += QStringLiteral("word%1 ").arg(i, 2, 10, QLatin1Char('0'));
        editor->setText(words + "\r\nsecond");
        editor->setSelection(0, 0);
        QCOMPARE(vntest::statusPanelText(*window, 1), QStringLiteral("1, 1"));

        // The caret on the wrapped line's second piece: line 2 of the display,
        // its column counted from that piece's start.
        // Wrapping runs when the event loop is idle; until then the line
        // counts as one display line.
        QTRY_VERIFY(editor->displayLineStart(1) > 0 && editor->displayLineStart(1) < words.size());
        const qint64 pieceStart = editor->displayLineStart(1);
        // Three characters into the piece is column 4, because the panel counts lines and columns
        // from 1.
        editor->setSelection(pieceStart + 3, 0);
        QTRY_COMPARE(vntest::statusPanelText(*window, 1), QStringLiteral("2, 4"));

        vntest::actionNamed(*window, "optionsWordWrap")->trigger();
        editor->setSelection(pieceStart + 3, 0);
        QTRY_COMPARE(vntest::statusPanelText(*window, 1),
                     QStringLiteral("1, %1").arg(pieceStart + 4));
        // The caret behind the six letters of "second" stands in column 7.
        editor->setSelection(editor->length(), 0);
        QTRY_COMPARE(vntest::statusPanelText(*window, 1), QStringLiteral("2, 7"));
    }

    void hiddenToolbarStaysHiddenAfterARestart()
    {
        {
            auto window = start();
            QVERIFY(!vntest::widgetNamed(*window, "Toolbar")->isHidden());
            vntest::actionNamed(*window, "viewToolbar")->trigger();
            QVERIFY(vntest::widgetNamed(*window, "Toolbar")->isHidden());
            QVERIFY(!vntest::actionNamed(*window, "viewToolbar")->isChecked());
            // The exit command runs before the block destroys this window, so the window started
            // below has to learn of the hidden toolbar from what was stored.
            window->fileExitClick();
        }
        auto window = start();
        QVERIFY(vntest::widgetNamed(*window, "Toolbar")->isHidden());
        QVERIFY(!vntest::actionNamed(*window, "viewToolbar")->isChecked());
        vntest::actionNamed(*window, "viewToolbar")->trigger();
        QVERIFY(!vntest::widgetNamed(*window, "Toolbar")->isHidden());
    }

    void hintsGoToTheFirstPanel_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QString>("status");
        QTest::newRow("new") << "btnNew"
                             << "New"
                             << "Open a new, blank file for typing";
        QTest::newRow("cut") << "btnCut"
                             << "Cut"
                             << "Cut the selected text onto the clipboard";
        QTest::newRow("goto") << "btnGoto"
                              << "Go To Line"
                              << "Go to a certain line in the file";
        QTest::newRow("text colour") << "shapeFontColor"
                                     << "Text/Foreground"
                                     << "Change the color of the text";
    }
    void hintsGoToTheFirstPanel()
    {
        QFETCH(QString, control);
        QFETCH(QString, tooltip);
        QFETCH(QString, status);
        auto window = start();
        auto *widget = window->findChild<QWidget *>(control);
        QVERIFY(widget);
        QCOMPARE(widget->toolTip(), tooltip);
        // The Enter event is sent straight to the widget, so the test does not depend on where the
        // mouse pointer is. sendEvent() returns only after delivery, and the panel can be read at
        // once.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(widget, &enter);
        QCOMPARE(vntest::statusPanelText(*window, 0), status);
        // Only the first 15 characters, the name and version, are compared; whatever follows them
        // is left open.
        QCOMPARE(vntest::statusPanelText(*window, 2).left(15), QStringLiteral("Vellumnote v2.2"));
    }

    void swatchPressAsksForTheColour()
    {
        auto window = start();
        ui->colorAnswers << QColor(0, 255, 0);
        // A press alone has to open the colour dialog, without a release, and with the right
        // button too.
        QTest::mousePress(vntest::widgetNamed<ColorSwatch>(*window, "shapeFontColor"),
                          Qt::RightButton);
        QCOMPARE(window->documentSet().activeEditor()->textColorValue(), 0x00FF00);
        // Exactly one dialog: a single press must not ask twice.
        QCOMPARE(ui->colorRequests, 1);
    }
};

VN_TEST_MAIN(ViewStateTest)
#include "tst_viewstate.moc"
