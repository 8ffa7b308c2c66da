/*
 * Checks the placing of a dialog over the main window in two steps. A table first tests the pure
 * calculation on rectangles and sizes; the other tests then show real windows and compare where
 * the dialog ends up with that same calculation, applied to the frames the windows report. Moves
 * and frames reach a window some time after the call, so positions are compared with retries, and
 * a window is waited for before its frame is relied on.
 */
#include "shared/DialogPlacement.h"
#include "support/TestSupport.h"

#include <QDialog>
#include <QWidget>

class DialogPlacementTest : public QObject
{
    Q_OBJECT

    static QPoint expectedFor(const QWidget &dialog, const QWidget &mainWindow)
    {
        // Reads both frames at the moment of the call. Inside QTRY_COMPARE it runs again on each
        // retry, so a frame that becomes known late still counts.
        return CenterOverMainForm(mainWindow.frameGeometry(), dialog.frameGeometry().size());
    }

private slots:
    void centresWithHalvesRoundedTowardZero_data()
    {
        QTest::addColumn<QRect>("mainFrame");
        QTest::addColumn<QSize>("dialogFrame");
        QTest::addColumn<QPoint>("expected");

        QTest::newRow("even sizes")
            << QRect(100, 50, 600, 400) << QSize(200, 100) << QPoint(300, 200);
        // Each half on its own: an even window and an odd dialog give 150 - 50,
        // where half of the difference would give (300 - 101) / 2 = 99.
        QTest::newRow("even window, odd dialog")
            << QRect(100, 50, 300, 200) << QSize(101, 99) << QPoint(200, 101);
        // The halves are 150 and 50 across, 100 and 49 down: 100 + 150 - 50 = 200 and 50 + 100 -
        // 49 = 101.
        QTest::newRow("odd window, even dialog")
            << QRect(100, 50, 301, 201) << QSize(100, 98) << QPoint(200, 101);
        // The result is (-130, -27): a dialog that sticks out past the window is not pushed back
        // to positive coordinates.
        QTest::newRow("dialog larger than the window")
            << QRect(10, 20, 100, 80) << QSize(381, 175) << QPoint(10 + 50 - 190, 20 + 40 - 87);
        // Only the sizes are halved, never the negative corner: 401 gives 200 and 257 gives 128,
        // so x is -428, and y is -225 in the same way.
        QTest::newRow("window beyond the left and top screen edges")
            << QRect(-500, -300, 401, 251) << QSize(257, 101)
            << QPoint(-500 + 200 - 128, -300 + 125 - 50);
        // An empty window counts as a point: 7 + 0 - 1 = 6 and 9 + 0 - 2 = 7.
        QTest::newRow("empty window") << QRect(7, 9, 0, 0) << QSize(3, 5) << QPoint(6, 7);
    }

    void centresWithHalvesRoundedTowardZero()
    {
        QFETCH(QRect, mainFrame);
        QFETCH(QSize, dialogFrame);
        QFETCH(QPoint, expected);
        QCOMPARE(CenterOverMainForm(mainFrame, dialogFrame), expected);
    }

    void firstOpeningIsCentredOnTheFrames()
    {
        QWidget mainWindow;
        mainWindow.setGeometry(140, 90, 611, 433);
        mainWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
        // The frames count, not only the client areas (the offscreen platform
        // draws frames; an X server without a window manager does not).
        if (mainWindow.frameGeometry() == mainWindow.geometry())
            QSKIP("this platform puts no frames around windows");

        QDialog dialog(&mainWindow);
        dialog.setFixedSize(381, 169);
        // Placed before the first show, when the dialog may not know its frame yet; the check
        // after the show therefore waits for the final position.
        CenterOverMainForm(&dialog, &mainWindow);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTRY_COMPARE(dialog.frameGeometry().topLeft(), expectedFor(dialog, mainWindow));

        // Placing again once the dialog knows its frame gives the same place.
        const QPoint first = dialog.frameGeometry().topLeft();
        CenterOverMainForm(&dialog, &mainWindow);
        QTRY_COMPARE(dialog.frameGeometry().topLeft(), first);
    }

    void followsTheMainWindowAndItsLastPlaceWhileHidden()
    {
        QWidget mainWindow;
        mainWindow.setGeometry(100, 100, 500, 300);
        mainWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
        QDialog dialog(&mainWindow);
        dialog.setFixedSize(200, 100);

        mainWindow.move(260, 180);
        // The move must have arrived before the dialog is placed, or it would be centred on the
        // old position.
        QTRY_COMPARE(mainWindow.frameGeometry().topLeft(), QPoint(260, 180));
        CenterOverMainForm(&dialog, &mainWindow);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTRY_COMPARE(dialog.frameGeometry().topLeft(), expectedFor(dialog, mainWindow));
        dialog.hide();

        // Taken before hiding, so the comparisons below use a fixed rectangle and not whatever the
        // hidden window reports later.
        const QRect lastFrame = mainWindow.frameGeometry();
        mainWindow.hide();
        QCOMPARE(mainWindow.frameGeometry(), lastFrame);
        CenterOverMainForm(&dialog, &mainWindow);
        dialog.show();
        QTRY_COMPARE(dialog.frameGeometry().topLeft(),
                     CenterOverMainForm(lastFrame, dialog.frameGeometry().size()));
    }
};

VN_TEST_MAIN(DialogPlacementTest)
#include "tst_dialogplacement.moc"
