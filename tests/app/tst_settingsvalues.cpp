/*
 * Checks how view settings and window placement are turned into settings file text and back. The
 * first test writes raw file text and compares what both readers make of it, row by row. The
 * second fills both objects, writes them through one Settings object, flushes it and reads the
 * result through another on the same path.
 */
#include "app/Settings.h"
#include "app/ViewSettings.h"
#include "app/WindowPlacement.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

// The values the program reads once at start-up and writes once at Exit,
// against the settings file as it stands on disk.
class SettingsValuesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    QString path;

private slots:
    void init()
    {
        // Runs before every data row too, and replacing the pointer deletes the previous
        // directory. A row without a file therefore can't pick up the one written by the row
        // before it.
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        path = dir->filePath(QStringLiteral("Vellumnote.ini"));
    }

    void read_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("textColor");
        QTest::addColumn<int>("fontSize");
        QTest::addColumn<int>("shownFontSize"); // the font's point size
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("wordWrap");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("maximized");

        QTest::newRow("no file: the defaults")
            << QByteArray() << 0 << 10 << 10 << false << true << 200 << 670 << false;
        // Left=-20 must come back negative: a position left of the screen's origin is a valid
        // value, not an unreadable one.
        QTest::newRow("stored values")
            << QByteArray("[Colors]\nFont=255\n[Font]\nSize=13\nBold=1\n[Options]\nWordWrap=0\n"
                          "[Window State]\nLeft=-20\nWidth=900\nIsMaximized=1\n")
            << 255 << 13 << 13 << true << false << -20 << 900 << true;
        // Covers both kinds of unreadable number: words such as "red" and "x", and the empty value
        // of Left, which gives 200 and not 0.
        QTest::newRow("unreadable values give the defaults")
            << QByteArray("[Colors]\nFont=red\n[Font]\nSize=big\n[Window State]\nLeft=\nWidth=x\n")
            << 0 << 10 << 10 << false << true << 200 << 670 << false;
        // The stored -4 stays in fontSize, and only the font built from it is raised to 1. Bold=7
        // shows that a number other than 1 also counts as true.
        QTest::newRow("a size below one point shows as one")
            << QByteArray("[Font]\nSize=-4\nBold=7\n") << 0 << -4 << 1 << true << true << 200 << 670
            << false;
    }

    void read()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, textColor);
        QFETCH(int, fontSize);
        QFETCH(int, shownFontSize);
        QFETCH(bool, bold);
        QFETCH(bool, wordWrap);
        QFETCH(int, left);
        QFETCH(int, width);
        QFETCH(bool, maximized);
        // Only a null array, as in the first row, leaves the file absent; an empty but non-null
        // one would still be written.
        if (!file.isNull())
            vntest::writeFile(path, file);

        const Settings settings(path);
        const ViewSettings view = ViewSettings::read(settings);
        QCOMPARE(view.textColor, textColor);
        QCOMPARE(view.fontSize, fontSize);
        QCOMPARE(view.font().pointSize(), shownFontSize);
        QCOMPARE(view.fontBold, bold);
        QCOMPARE(view.font().bold(), bold);
        QCOMPARE(view.wordWrap, wordWrap);
        const WindowPlacement placement = WindowPlacement::read(settings);
        QCOMPARE(placement.left, left);
        QCOMPARE(placement.width, width);
        QCOMPARE(placement.maximized, maximized);
    }

    // Written values reach the disk only with the flush Exit does, and read
    // back as they were written.
    void writtenValuesReadBack()
    {
        // The values are chosen to differ from the defaults the rows above show, such as width 700
        // against 670 and word wrap off against on. A value lost on the way would then come back
        // as its default and fail.
        ViewSettings view;
        // Three different bytes, so that a lost or repeated colour component shows.
        view.textColor = 0x123456;
        view.backgroundColor = ColorValue::SystemWindowText;
        QFont font(QStringLiteral("DejaVu Sans"), 15);
        font.setItalic(true);
        view.setFont(font);
        view.wordWrap = false;
        view.toolbar = false;
        WindowPlacement placement;
        placement.left = 5;
        placement.top = 6;
        placement.width = 700;
        placement.height = 300;

        Settings settings(path);
        // The view is written in two calls with the placement between them, all into the same
        // Settings object, so none of the three may discard what another has set.
        view.writeColors(settings);
        placement.write(settings);
        view.writeFontAndOptions(settings);
        QVERIFY(!QFile::exists(path));
        QVERIFY(settings.flush());

        // A second object has to get its values from the disk; reading through the first could
        // return what it still holds in memory.
        const Settings again(path);
        const ViewSettings readView = ViewSettings::read(again);
        QCOMPARE(readView.textColor, view.textColor);
        QCOMPARE(readView.backgroundColor, view.backgroundColor);
        QCOMPARE(readView.fontName, QStringLiteral("DejaVu Sans"));
        QCOMPARE(readView.fontSize, 15);
        // Bold was never set, so this also checks that italic is not stored or read as bold.
        QVERIFY(readView.fontItalic && !readView.fontBold);
        QVERIFY(!readView.wordWrap && !readView.toolbar);
        const WindowPlacement readPlacement = WindowPlacement::read(again);
        QCOMPARE(readPlacement.left, 5);
        QCOMPARE(readPlacement.top, 6);
        QCOMPARE(readPlacement.width, 700);
        QCOMPARE(readPlacement.height, 300);
        QVERIFY(!readPlacement.maximized);
    }
};

VN_TEST_MAIN(SettingsValuesTest)
#include "tst_settingsvalues.moc"
