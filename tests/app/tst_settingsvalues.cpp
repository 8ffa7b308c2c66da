/*
 * Checks how the view and window values pass between the settings file and memory, and where a
 * stored window position ends up on the screens at hand. The reading and writing tests work on an
 * ini file in a temporary directory that is new for each run: they write the bytes themselves,
 * build a Settings on that path, and compare what comes out. One test changes the file while a
 * Settings is open, to tell keys that follow the disk from keys held in memory. The placement
 * tests use neither file nor display; screens and frames are plain rectangles and margins handed
 * in.
 */
#include "app/ViewSettings.h"
#include "app/WindowPlacement.h"
#include "shared/Settings.h"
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
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // a file left by another. Assigning the new directory destroys the former one, which removes
    // its files.
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        // Only the name is formed here; the file does not exist until a test writes or flushes it.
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

        // The null array stands for a missing file, which is a different case from an empty one.
        QTest::newRow("no file: the defaults")
            << QByteArray() << 0 << 10 << 10 << false << true << 200 << 670 << false;
        QTest::newRow("stored values")
            << QByteArray("[Colors]\nFont=255\n[Font]\nSize=13\nBold=1\n[Options]\nWordWrap=0\n"
                          "[Window State]\nLeft=-20\nWidth=900\nIsMaximized=1\n")
            << 255 << 13 << 13 << true << false << -20 << 900 << true;
        // Text where a number belongs, and a key with nothing after the equals sign, both count as
        // not stored: Left gives 200 and Width 670.
        QTest::newRow("unreadable values give the defaults")
            << QByteArray("[Colors]\nFont=red\n[Font]\nSize=big\n[Window State]\nLeft=\nWidth=x\n")
            << 0 << 10 << 10 << false << true << 200 << 670 << false;
        // The stored size is kept as read, -4, and only the font made from it is held at one
        // point. Bold=7 shows that a number other than 1 also counts as true.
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
        // The test is for null, not empty: a row with an empty but non-null array would still
        // create the file.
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
        ViewSettings view;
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
        view.writeColors(settings);
        placement.write(settings);
        view.writeFontAndOptions(settings);
        // The directory was empty at the start, so a file here could only come from the three
        // writes above. This has to be checked before the flush.
        QVERIFY(!QFile::exists(path));
        QVERIFY(settings.flush());

        // A second object is needed: the first could answer from its own memory and prove nothing
        // about the disk.
        const Settings again(path);
        const ViewSettings readView = ViewSettings::read(again);
        QCOMPARE(readView.textColor, view.textColor);
        QCOMPARE(readView.backgroundColor, view.backgroundColor);
        QCOMPARE(readView.fontName, QStringLiteral("DejaVu Sans"));
        QCOMPARE(readView.fontSize, 15);
        QVERIFY(readView.fontItalic && !readView.fontBold);
        QVERIFY(!readView.wordWrap && !readView.toolbar);
        const WindowPlacement readPlacement = WindowPlacement::read(again);
        QCOMPARE(readPlacement.left, 5);
        QCOMPARE(readPlacement.top, 6);
        QCOMPARE(readPlacement.width, 700);
        QCOMPARE(readPlacement.height, 300);
        QVERIFY(!readPlacement.maximized);
    }

    // The keys other copies share are read and written on the disk when they
    // are used; the others come from the file as it was first read and reach
    // the disk at the flush.
    void sharedKeysGoToTheDiskAtOnce_data()
    {
        QTest::addColumn<const SettingsKeys::Setting<QString> *>("setting");
        QTest::addColumn<bool>("shared");
        QTest::newRow("hand-off slot") << &SettingsKeys::HandOffFile << true;
        QTest::newRow("MinLock password") << &SettingsKeys::OptionsMinLockPassword << true;
        QTest::newRow("font name") << &SettingsKeys::FontName << false;
    }

    void sharedKeysGoToTheDiskAtOnce()
    {
        QFETCH(const SettingsKeys::Setting<QString> *, setting);
        QFETCH(bool, shared);
        // The start of a one-key file, section header and key name, so that a value and a newline
        // complete it. The comparisons below are byte for byte, so a write must also leave this
        // layout unchanged.
        const QByteArray line = QByteArray("[") + setting->section + "]\n" + setting->name + "=";
        vntest::writeFile(path, line + "first\n");
        Settings settings(path);
        QCOMPARE(settings.get(*setting), QStringLiteral("first"));
        // The file changes behind the open Settings. A shared key now reads "second", while the
        // other still gives the "first" it was loaded with.
        vntest::writeFile(path, line + "second\n");
        QCOMPARE(settings.get(*setting),
                 shared ? QStringLiteral("second") : QStringLiteral("first"));
        QVERIFY(settings.set(*setting, QStringLiteral("third")));
        // After the same set, a shared key has "third" on the disk already; for the other the disk
        // still holds "second" until the flush.
        QCOMPARE(vntest::readFile(path), line + (shared ? "third\n" : "second\n"));
        QVERIFY(settings.flush());
        QCOMPARE(vntest::readFile(path), line + "third\n");
        QCOMPARE(Settings(path).get(*setting), QStringLiteral("third"));
        QFile::remove(path);
        QCOMPARE(Settings(path).get(*setting), setting->defaultValue);
    }

    // Stored bounds against the screens there are: what fits stays, what
    // cannot be reached or is larger than the screen is brought onto it.
    void placementFitsTheScreens_data()
    {
        QTest::addColumn<QList<int>>("stored"); // Left, Top, Width, Height as in the file
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("placed");
        const QList<QRect> one = {QRect(0, 0, 1280, 1024)};
        // A panel along the top: the available area starts below it.
        const QList<QRect> panel = {QRect(0, 32, 1280, 992)};
        // A second screen to the left of the primary one, a little lower.
        const QList<QRect> two = {QRect(0, 0, 1280, 1024), QRect(-1024, 200, 1024, 768)};
        // With these limits Left plus Width goes past the int range, so the expected results hold
        // only if edges are worked out without overflow.
        constexpr int Max = 2147483647;
        constexpr int Min = -2147483647 - 1;

        QTest::newRow("the defaults")
            << QList<int>{200, 120, 670, 500} << one << QRect(200, 120, 670, 500);
        QTest::newRow("partly off the right edge, title bar in reach")
            << QList<int>{1000, 100, 670, 500} << one << QRect(1000, 100, 670, 500);
        // The right edge is at -500 + 670 = 170, so 170 pixels still show and the place is kept.
        QTest::newRow("partly off the left edge, title bar in reach")
            << QList<int>{-500, 100, 670, 500} << one << QRect(-500, 100, 670, 500);
        QTest::newRow("largest size")
            << QList<int>{200, 120, Max, Max} << one << QRect(0, 0, 1280, 1024);
        QTest::newRow("largest size at the far corner")
            << QList<int>{Max, Max, Max, Max} << one << QRect(0, 0, 1280, 1024);
        QTest::newRow("smallest place")
            << QList<int>{Min, Min, 670, 500} << one << QRect(0, 0, 670, 500);
        QTest::newRow("far to the left")
            << QList<int>{-99999, 300, 670, 500} << one << QRect(0, 300, 670, 500);
        // Only the top moves, to 1024 - 500 = 524, the lowest place where the whole height fits.
        QTest::newRow("far below")
            << QList<int>{200, 99999, 670, 500} << one << QRect(200, 524, 670, 500);
        QTest::newRow("title bar above the screen")
            << QList<int>{200, -10, 670, 500} << one << QRect(200, 0, 670, 500);
        QTest::newRow("title bar under the panel")
            << QList<int>{200, 0, 670, 500} << panel << QRect(200, 32, 670, 500);
        // 1280 - 1230 leaves 50 pixels of the title bar, too few to count as in reach, so the
        // window moves fully onto the screen: 1280 - 670 = 610.
        QTest::newRow("only a sliver of the title bar")
            << QList<int>{1230, 100, 670, 500} << one << QRect(610, 100, 670, 500);
        QTest::newRow("zero and negative sizes")
            << QList<int>{200, 120, 0, -5} << one << QRect(200, 120, 1, 1);
        QTest::newRow("higher than the screen")
            << QList<int>{200, 120, 670, 5000} << one << QRect(200, 0, 670, 1024);
        QTest::newRow("on the second screen")
            << QList<int>{-900, 300, 670, 500} << two << QRect(-900, 300, 670, 500);
        QTest::newRow("too large for the second screen")
            << QList<int>{-1024, 200, 1200, 900} << two << QRect(-1024, 200, 1024, 768);
        // The window covers heights 0 to 149 and the second screen begins at 200, so it touches
        // neither screen. It goes to the second one, keeping its left edge.
        QTest::newRow("in the gap above the second screen")
            << QList<int>{-900, 0, 670, 150} << two << QRect(-900, 200, 670, 150);
        QTest::newRow("a screen that is gone")
            << QList<int>{2000, 300, 670, 500} << one << QRect(610, 300, 670, 500);
        // With no screen to fit to, the stored numbers are dropped and the default place and size
        // are used.
        QTest::newRow("no screen reported")
            << QList<int>{-99999, 0, Max, Max} << QList<QRect>() << QRect(200, 120, 670, 500);
    }

    void placementFitsTheScreens()
    {
        QFETCH(QList<int>, stored);
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, placed);
        WindowPlacement placement;
        placement.left = stored.at(0);
        placement.top = stored.at(1);
        placement.width = stored.at(2);
        placement.height = stored.at(3);
        QCOMPARE(placement.placedOn(screens), placed);
    }

    // The frame the desktop adds counts: the window inside it is smaller by
    // the frame, placed by the frame's corner.
    void placementLeavesRoomForTheFrame()
    {
        const QList<QRect> screen = {QRect(0, 0, 1280, 1024)};
        const QMargins frame(4, 28, 4, 4);
        WindowPlacement placement;
        QCOMPARE(placement.placedOn(screen, frame), QRect(200, 120, 670, 500));
        placement.width = 2147483647;
        placement.height = 2147483647;
        // The frame takes 4 + 4 across and 28 + 4 down: 1280 - 8 = 1272 and 1024 - 32 = 992.
        QCOMPARE(placement.placedOn(screen, frame), QRect(0, 0, 1272, 992));
        placement.width = 670;
        placement.height = 500;
        placement.left = 1000;
        placement.top = 2000;
        // Left 1000 alone could stay, but top 2000 puts the title bar out of reach, so both are
        // moved until window and frame fit: 1280 - 678 = 602 and 1024 - 532 = 492.
        QCOMPARE(placement.placedOn(screen, frame), QRect(602, 492, 670, 500));
        // A frame larger than the screen still leaves the window a pixel.
        QCOMPARE(placement.placedOn(screen, QMargins(700, 600, 700, 600)).size(), QSize(1, 1));
    }
};

VN_TEST_MAIN(SettingsValuesTest)
#include "tst_settingsvalues.moc"
