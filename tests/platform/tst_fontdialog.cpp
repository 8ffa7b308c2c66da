/*
 * Opens the real modal font dialog through chooseFont(), accepts it untouched from a timer and
 * compares the font that comes back with the one passed in. chooseFont() does not return while the
 * dialog is open, so the timer has to be set before the call and fires inside the dialog's own
 * event loop. The style the dialog had selected is noted on the way.
 */
#include "platform/UiServices.h"
#include "shared/AppInfo.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontDialog>
#include <QTimer>
#include <QtTest>

// The real font dialog, opened on a font and closed with OK untouched, must
// hand back the same family, size, bold and italic, whatever the family calls
// its upright style ("Book", "Regular", ...).
class FontDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void okWithoutAChangeChangesNothing_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<QString>("style"); // the style the dialog shows

        QTest::newRow("DejaVu Sans Mono") << "DejaVu Sans Mono" << false << false << "Book";
        QTest::newRow("DejaVu Sans Mono, bold italic")
            << "DejaVu Sans Mono" << true << true << "Bold Oblique";
        QTest::newRow("DejaVu Serif") << "DejaVu Serif" << false << false << "Book";
        QTest::newRow("DejaVu Serif, italic") << "DejaVu Serif" << false << true << "Italic";
        QTest::newRow("DejaVu Sans") << "DejaVu Sans" << false << false << "Book";
        QTest::newRow("DejaVu Sans, bold") << "DejaVu Sans" << true << false << "Bold";
        QTest::newRow("Liberation Mono") << "Liberation Mono" << false << false << "Regular";
        QTest::newRow("Liberation Mono, italic") << "Liberation Mono" << false << true << "Italic";
    }

    void okWithoutAChangeChangesNothing()
    {
        QFETCH(QString, family);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFETCH(QString, style);
        // Qt would put another family in place of a missing one, and the row would then fail for a
        // reason that has nothing to do with the dialog.
        if (!QFontDatabase::families().contains(family))
            QSKIP(qPrintable(family + " is not installed (fonts-dejavu-core, fonts-liberation2)"));

        QFont font(family);
        font.setPointSize(12);
        font.setBold(bold);
        font.setItalic(italic);

        QString shownStyle;
        QFont shownFont;
        // A timer of 0 ms waits for an event loop to run, here the one of the dialog. The locals
        // captured by reference outlive it, because chooseFont() returns only after accept().
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QFontDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            shownFont = dialog->currentFont();
            shownStyle = shownFont.styleName();
            dialog->accept();
        });
        // chooseFont() writes its answer into the argument, so it gets a copy.
        QFont chosen = font;
        QVERIFY(uiServices().chooseFont(nullptr, chosen));

        // Catches a dialog that opens on the wrong style even when the font it returns happens to
        // match.
        QCOMPARE(shownStyle, style);
        QCOMPARE(chosen.family(), family);
        QCOMPARE(chosen.pointSize(), 12);
        QCOMPARE(chosen.bold(), bold);
        QCOMPARE(chosen.italic(), italic);
        // Qt matches a font by its style name before it looks at weight and slant, so a leftover
        // "Book" could defeat a later setBold(true). The name has to be gone, although the
        // dialog's own font had one.
        QCOMPARE(chosen.styleName(), QString());
    }
};

VN_TEST_MAIN(FontDialogTest)
#include "tst_fontdialog.moc"
