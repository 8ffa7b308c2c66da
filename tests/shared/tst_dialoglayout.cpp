// The helper the dialogs are declared with: each row's control made into its
// field, in its parent, at its place, and the rules a row states by its size
// and options.

#include "shared/ColorSwatch.h"
#include "shared/DialogLayout.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The control Tab goes to from `from`: the next one in the focus chain that
// takes the focus by Tab.
QWidget *nextByTab(QWidget *from)
{
    QWidget *next = from->nextInFocusChain();
    while (next != from && !(next->focusPolicy() & Qt::TabFocus))
        next = next->nextInFocusChain();
    return next;
}

} // namespace

class DialogLayoutTest : public QObject
{
    Q_OBJECT

private slots:
    void placesEachControlAsDeclared()
    {
        QDialog dialog;
        QGroupBox *group = nullptr;
        QCheckBox *check = nullptr;
        QLabel *label = nullptr;
        QLabel *heading = nullptr;
        QLineEdit *box = nullptr;
        ColorSwatch *swatch = nullptr;
        QPushButton *ok = nullptr;
        QPushButton *other = nullptr;
        buildDialog(
            &dialog,
            {"frmTest", QStringLiteral("Test Dialog"), QSize(300, 200), true,
             Qt::CustomizeWindowHint | Qt::WindowTitleHint},
            {
                {group, "group", QStringLiteral("Group"), at(10, 100, 150, 80)},
                {check, "check", QStringLiteral("Check"), at(8, 24), ControlOptions(), "group"},
                {label, nullptr, QStringLiteral("Label:"), at(8, 16), ControlOptions(), nullptr,
                 "box"},
                {heading, "heading", QStringLiteral("Label:"), at(8, 40),
                 ControlOption::TenPointText},
                {box, "box", QString(), at(96, 12, 150, 21)},
                {swatch, "swatch", QString(), at(200, 100, 33, 33)},
                {ok, "ok", QStringLiteral("OK"), at(200, 160, 75, 25),
                 ControlOption::DefaultButton},
                {other, "other", QStringLiteral("Other"), at(120, 160, 75, 25),
                 ControlOption::NoDefault},
            },
            {"box", "ok", "other", "check"});

        QCOMPARE(dialog.objectName(), QString("frmTest"));
        QCOMPARE(dialog.windowTitle(), QString("Test Dialog"));
        QCOMPARE(dialog.minimumSize(), QSize(300, 200));
        QCOMPARE(dialog.maximumSize(), QSize(300, 200));
        QVERIFY(dialog.isModal());
        QCOMPARE(dialog.windowFlags(), Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint |
                                           Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        QCOMPARE(dialog.font().pixelSize(), 11);

        // Boxes and buttons at their exact places; the check box in its
        // group's coordinates, as big as its caption needs.
        QCOMPARE(box->geometry(), QRect(96, 12, 150, 21));
        QCOMPARE(ok->geometry(), QRect(200, 160, 75, 25));
        QCOMPARE(check->parentWidget(), group);
        QCOMPARE(check->text(), QString("Check"));
        QCOMPARE(group->title(), QString("Group"));
        QCOMPARE(check->geometry(), QRect(QPoint(8, 24), check->sizeHint()));
        QCOMPARE(check->objectName(), QString("check"));
        // A swatch has a fixed size of its own; the row's replaces it.
        QCOMPARE(swatch->geometry(), QRect(200, 100, 33, 33));
        QCOMPARE(swatch->minimumSize(), QSize(33, 33));

        // A label nothing names still gets its buddy; its size is measured
        // in the font it shows, so the 13-pixel heading is the larger.
        QVERIFY(label->objectName().isEmpty());
        QCOMPARE(label->buddy(), box);
        QCOMPARE(label->geometry(), QRect(QPoint(8, 16), label->sizeHint()));
        QCOMPARE(heading->font().pixelSize(), 13);
        QCOMPARE(heading->geometry(), QRect(QPoint(8, 40), heading->sizeHint()));
        QVERIFY(heading->width() > label->width());

        QVERIFY(ok->isDefault());
        QVERIFY(ok->autoDefault());
        QVERIFY(!other->isDefault());
        QVERIFY(!other->autoDefault());

        QCOMPARE(nextByTab(box), ok);
        QCOMPARE(nextByTab(ok), other);
        QCOMPARE(nextByTab(other), check);
    }

    // A wrapped label that grows keeps its width and top, takes the height
    // its text needs when that is more than its place's, and never less.
    void wrappedLabelGrowsOnlyWhenItsTextNeeds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("grows");
        QTest::newRow("short text keeps the declared height") << QString("Two words") << false;
        QTest::newRow("long text grows downward")
            << QString("many words ").repeated(30).trimmed() << true;
    }

    void wrappedLabelGrowsOnlyWhenItsTextNeeds()
    {
        QFETCH(QString, text);
        QFETCH(bool, grows);
        QDialog dialog;
        QLabel *note = nullptr;
        QLabel *fixed = nullptr;
        buildDialog(&dialog, {"frmTest", QStringLiteral("Test"), QSize(300, 300), false},
                    {
                        {note, "note", text, at(16, 20, 200, 31), ControlOption::GrowToText},
                        {fixed, "fixed", text, at(16, 150, 200, 31), ControlOption::WordWrap},
                    });
        QVERIFY(note->wordWrap());
        QCOMPARE(note->alignment(), Qt::AlignLeft | Qt::AlignTop);
        QCOMPARE(note->pos(), QPoint(16, 20));
        QCOMPARE(note->width(), 200);
        QCOMPARE(note->height(), qMax(31, note->heightForWidth(200)));
        QCOMPARE(note->height() > 31, grows);
        // Without the option the place is kept whatever the text.
        QVERIFY(fixed->wordWrap());
        QCOMPARE(fixed->geometry(), QRect(16, 150, 200, 31));
    }
};

VN_TEST_MAIN(DialogLayoutTest)
#include "tst_dialoglayout.moc"
