/*
 * Checks the About box, the read-me text and the read-me window in three groups of tests. Every
 * test starts with two freshly built dialogs from init() and gives them up in cleanup(), so no
 * result, focus or visibility carries over. The text tests work on readMeLines() and readMeText()
 * directly, and the window tests then hold the memo against those same two functions. Topics ties
 * the text tests together: it supplies one data row for each question and also the number of
 * sections expected. Modal runs queue their click on a timer before execute() is entered.
 */
#include "shared/AppInfo.h"
#include "support/TestSupport.h"
#include "tray/Aboutform.h"
#include "tray/ReadMeText.h"
#include "tray/Readmeform.h"

#include <QFile>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

#include <memory>

namespace {

// The read-me's questions, in their order, each with a word its topic
// cannot do without.
const QList<QPair<QString, QString>> Topics = {
    {"features", "do"},     {"Windows XP", "Windows XP"}, {"free", "free"},
    {"updates", "updates"}, {"contact", "contact"},       {"passing on", "give"},
    {"thanks", "help"},
};

// findChildren searches the whole tree below the dialog, so the paragraphs inside the group box
// are collected along with the heading labels.
QStringList aboutTexts(const TfrmAbout &about)
{
    QStringList texts;
    for (const QLabel *label : about.findChildren<QLabel *>())
        texts << label->text();
    return texts;
}

} // namespace

class AboutReadMeTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TfrmAbout> about;
    std::unique_ptr<TfrmReadMe> readMe;

    // A failing QVERIFY returns from this helper only. The test is then marked as failed, but the
    // caller carries on with its next line.
    static void open(QDialog *dialog)
    {
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
    }

private slots:
    void init()
    {
        about = std::make_unique<TfrmAbout>();
        readMe = std::make_unique<TfrmReadMe>();
    }

    void cleanup()
    {
        about.reset();
        readMe.reset();
    }

    // --- About ---

    void aboutAsDesigned()
    {
        QCOMPARE(about->objectName(), QStringLiteral("frmAbout"));
        QCOMPARE(about->windowTitle(), QStringLiteral("About Vellumnote"));
        QVERIFY(about->isModal());
        QCOMPARE(about->size(), QSize(353, 401));
        // Equal minimum and maximum sizes are what keep the user from resizing the dialog.
        QCOMPARE(about->minimumSize(), about->maximumSize());

        QCOMPARE(about->Bevel1->size(), QSize(50, 50));
        QVERIFY(about->Bevel1->frameShape() != QFrame::NoFrame);
        QCOMPARE(about->Image1->size(), QSize(32, 32));
        // rect() starts at 0,0, so the picture's geometry is read here as relative to Bevel1: 32
        // by 32 pixels somewhere within 50 by 50.
        QVERIFY(about->Bevel1->rect().contains(about->Image1->geometry()));

        QCOMPARE(about->labelName->text(), QStringLiteral("Vellumnote v2.2 "));
        QCOMPARE(about->labelSystems->text(), QStringLiteral("Windows 95/98/2000/NT/ME/XP"));
        // Any whole-word year from 1900 to 2099 passes, so the rights line can get a new year
        // without a change here.
        QVERIFY(about->labelRights->text().contains(QRegularExpression("\\b(19|20)\\d\\d\\b")));
        QCOMPARE(about->labelEmail->text().count('\n'), 1);
        QCOMPARE(about->labelEmail->text().count('@'), 2);

        // The five labels stand one under the other, right of the picture, in
        // a 10-point font, and each shows its whole text inside the dialog.
        const QList<QLabel *> heading = {about->labelName, about->labelSystems, about->labelRights,
                                         about->labelWeb, about->labelEmail};
        // Holds the bottom edge of the label before. bottom() is y + height - 1, so after a label
        // at y 10 with height 16 the next one must start at 25 or lower down.
        int below = 0;
        for (QLabel *label : heading) {
            QVERIFY2(label->x() > about->Bevel1->geometry().right(),
                     qPrintable(label->objectName()));
            QVERIFY2(label->y() >= below, qPrintable(label->objectName()));
            below = label->geometry().bottom();
            // expandedTo takes the larger value in each direction, so the result equals size()
            // only if the size hint is larger in neither. A label of 200x16 with a hint of 180x16
            // passes; a hint of 210x16 gives 210x16 and fails.
            QVERIFY(label->size().expandedTo(label->sizeHint()) == label->size());
            QVERIFY2(about->rect().contains(label->geometry()), qPrintable(label->objectName()));
            // pixelSize() is -1 for a font set in points, so the font has to be set in pixels. At
            // 96 dots per inch, 10 points are 10 * 96 / 72 = 13.3, cut to 13.
            QCOMPARE(label->font().pixelSize(), 13);
        }

        QCOMPARE(about->groupMoreInformation->title(), QStringLiteral("More Information"));
        QCOMPARE(about->groupMoreInformation->size(), QSize(305, 169));
        // below still holds the bottom of the last heading label, so the loop above has to come
        // first.
        QVERIFY(about->groupMoreInformation->y() > below);
        // Both paragraphs wrap, in the dialog's 8-point font, and fit their box
        // one below the other.
        QVERIFY(about->labelTerms->geometry().bottom() < about->labelThanks->y());
        for (QLabel *paragraph : {about->labelTerms, about->labelThanks}) {
            QVERIFY(paragraph->wordWrap());
            QCOMPARE(paragraph->font().pixelSize(), about->font().pixelSize());
            // heightForWidth gives the height the wrapped text needs at the label's present width;
            // a longer text or a wider font shows up here before it is cut off on screen.
            QVERIFY2(paragraph->heightForWidth(paragraph->width()) <= paragraph->height(),
                     qPrintable(paragraph->objectName()));
            QVERIFY(about->groupMoreInformation->contentsRect().contains(paragraph->geometry()));
        }
        QVERIFY(about->labelTerms->text().contains("free of charge"));
        QVERIFY(about->labelTerms->text().contains("e-mail"));
        QVERIFY(about->labelThanks->text().contains("thanks", Qt::CaseInsensitive));

        QCOMPARE(about->BitBtn1->text(), QStringLiteral("OK"));
        QVERIFY(about->BitBtn1->isDefault());
        const QRect ok = about->BitBtn1->geometry();
        // One pixel of play allows for integer halves: 353 / 2 is 176, and QRect::center() rounds
        // as well.
        QVERIFY(qAbs(ok.center().x() - about->width() / 2) <= 1);
        QVERIFY(ok.top() > about->groupMoreInformation->geometry().bottom());
        QVERIFY(about->rect().contains(ok));
    }

    // The picture is a Qt resource that a build may lack. In that case the test does not skip but
    // demands that Image1 stay empty, so both kinds of build are checked.
    void programPictureWhenThereIsOne()
    {
        if (!QFile::exists(":/vellumnote.svg")) {
            QVERIFY(about->Image1->pixmap().isNull());
            return;
        }
        QVERIFY(!about->windowIcon().isNull());
        QVERIFY(!about->Image1->pixmap().isNull());
    }

    void aboutClosesWithOkAndShowsTheSameAgain()
    {
        const QStringList texts = aboutTexts(*about);
        for (int round = 0; round < 2; ++round) {
            // execute() returns only after the dialog is closed, so the click has to be queued
            // first; the timer then fires in the dialog's own event loop. The second round shows
            // that the same object can be run again.
            QTimer::singleShot(0, about.get(), [&] { about->BitBtn1->click(); });
            about->execute();
            QVERIFY(!about->isVisible());
            QCOMPARE(about->result(), int(QDialog::Accepted));
            QCOMPARE(aboutTexts(*about), texts);
        }
        // Enter presses OK.
        open(about.get());
        // The key goes to the dialog, not to the button. QDialog passes Return on to its default
        // button.
        QTest::keyClick(about.get(), Qt::Key_Return);
        QVERIFY(!about->isVisible());
        QCOMPARE(about->result(), int(QDialog::Accepted));
    }

    // --- The read-me text ---

    void readMeHeader()
    {
        const QStringList lines = readMeLines();
        QVERIFY(lines.at(0).contains(AppInfo::ApplicationTitle));
        QVERIFY(lines.at(1).contains(QRegularExpression("\\b(19|20)\\d\\d\\b")));
        const qsizetype contents = lines.indexOf(QStringLiteral("Contents"));
        QVERIFY(contents > 1);
        QCOMPARE(lines.at(contents + 1), QStringLiteral("~~~~~~~~"));
    }

    // Rows are named after the topic but carry the question's number, counted from 1: index 0
    // gives number 1 with the keyword "do".
    void readMeQuestionsAndSections_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("keyword");
        for (int i = 0; i < Topics.size(); ++i)
            QTest::newRow(qPrintable(Topics.at(i).first)) << i + 1 << Topics.at(i).second;
    }

    // Every question is listed under Contents and heads its own section, in
    // order, underlined with "~" exactly as long as the heading.
    void readMeQuestionsAndSections()
    {
        QFETCH(int, number);
        QFETCH(QString, keyword);
        const QStringList lines = readMeLines();
        const QString prefix = QStringLiteral("%1. ").arg(number);
        const qsizetype contents = lines.indexOf(QStringLiteral("Contents"));

        QList<qsizetype> places;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines.at(i).startsWith(prefix))
                places << i;
        }
        // Exactly two lines may start with the number: the entry under Contents and the section's
        // heading. An answer with a line starting "1. " would make it three and fail.
        QCOMPARE(places.size(), 2);
        const QString question = lines.at(places.at(0));
        QVERIFY(question.contains(keyword));
        QVERIFY(question.endsWith('?'));
        // In the list: the question numbered `number` is `number` lines
        // below the underline's blank line.
        QCOMPARE(places.at(0), contents + 2 + number);

        const qsizetype heading = places.at(1);
        QCOMPARE(lines.at(heading), question);
        QCOMPARE(lines.at(heading + 1), QString(question.size(), '~'));
        // With the heading at index h, the lines are: blank at h - 1, underline at h + 1, and text
        // of the answer at h + 3. Line h + 2 is left unchecked.
        QCOMPARE(lines.at(heading - 1), QString());
        // An answer follows before the next section.
        QVERIFY(!lines.at(heading + 3).trimmed().isEmpty());
        // The last question has no following section to look for.
        if (number < Topics.size()) {
            const QString next = QStringLiteral("%1. ").arg(number + 1);
            qsizetype nextHeading = -1;
            // The underline tells a heading from other lines with the same number. value(i + 1)
            // gives an empty string past the end of the list, where at() would be out of range.
            for (qsizetype i = heading + 1; i < lines.size(); ++i) {
                if (lines.at(i).startsWith(next) && lines.value(i + 1).startsWith('~'))
                    nextHeading = i;
            }
            // Fails also when no next heading was found, since nextHeading is then still -1.
            QVERIFY(nextHeading > heading + 3);
        }
    }

    void readMeHasSevenQuestionsOnly()
    {
        const QStringList lines = readMeLines();
        const QStringList underlined = [&] {
            QStringList headings;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                // A line counts as an underline when it consists of "~" alone. Empty lines need
                // the extra test because for them both the count and the size are 0.
                if (!lines.at(i).isEmpty() && lines.at(i).count('~') == lines.at(i).size())
                    headings << lines.at(i - 1);
            }
            return headings;
        }();
        QCOMPARE(underlined.size(), 1 + Topics.size()); // "Contents" and the seven
        QCOMPARE(underlined.first(), QStringLiteral("Contents"));
        for (const QString &line : lines)
            QVERIFY2(!line.startsWith(QStringLiteral("%1. ").arg(Topics.size() + 1)),
                     qPrintable(line));
    }

    void readMeFeaturesHaveBulletedLists()
    {
        const QStringList lines = readMeLines();
        // indexOf with a regular expression wants the pattern to match the whole line. The search
        // starts at index 10 to get past the entry under Contents; if it stopped there, question 2
        // would follow at once, the section would be one line long and the check of newHere would
        // fail.
        const qsizetype first = lines.indexOf(QRegularExpression("^1\\. .*\\?$"), 10);
        const qsizetype second = lines.indexOf(QRegularExpression("^2\\. .*\\?$"), first);
        QVERIFY(first > 0 && second > first);
        const QStringList section = lines.mid(first, second - first);
        const qsizetype newHere = section.indexOf(QRegularExpression(".*[Nn]ew in this version.*"));
        const qsizetype others = section.indexOf(QRegularExpression(".*[Oo]ther features.*"));
        QVERIFY(newHere > 0 && others > newHere);
        // Counts in the half-open range from `from` up to but not including `to`, so the two lists
        // share no line.
        const auto bullets = [&](qsizetype from, qsizetype to) {
            int count = 0;
            for (qsizetype i = from; i < to; ++i)
                count += section.at(i).startsWith(QStringLiteral("  * ")) ? 1 : 0;
            return count;
        };
        QVERIFY(bullets(newHere, others) >= 2);
        QVERIFY(bullets(others, section.size()) >= 2);
    }

    void readMeEndsWithElevenSingleSpaceLines()
    {
        const QStringList lines = readMeLines();
        // Keeps the index size - 12 used below within the list.
        QVERIFY(lines.size() > 12);
        for (qsizetype i = lines.size() - 11; i < lines.size(); ++i)
            QCOMPARE(lines.at(i), QStringLiteral(" "));
        // The line before the last eleven must be something else, which makes the number exactly
        // eleven and not at least eleven.
        QVERIFY(lines.at(lines.size() - 12) != QStringLiteral(" "));
        QVERIFY(!readMeText().endsWith('\n'));
    }

    // No real address: every web and mail address in the About box and the
    // read-me is under the reserved top-level domain "example".
    void addressesAreReservedExamples()
    {
        const QString all = aboutTexts(*about).join('\n') + '\n' + readMeText();
        static const QRegularExpression address(
            "(?:[A-Za-z0-9._%+-]+@|www\\.|https?://)[A-Za-z0-9.-]*[A-Za-z0-9]");
        int found = 0;
        for (auto it = address.globalMatch(all); it.hasNext(); ++found) {
            const QString match = it.next().captured();
            QVERIFY2(match.endsWith(QStringLiteral(".example")), qPrintable(match));
        }
        // Without a lower bound the test would pass on a text in which the pattern finds nothing
        // at all.
        QVERIFY(found >= 3); // the web address and the two e-mail addresses
    }

    // --- The ReadMe window ---

    void readMeWindowAsDesigned()
    {
        QCOMPARE(readMe->objectName(), QStringLiteral("frmReadMe"));
        QCOMPARE(readMe->windowTitle(), QStringLiteral("Vellumnote ReadMe"));
        QVERIFY(readMe->isModal());
        QCOMPARE(readMe->size(), QSize(569, 408));
        QCOMPARE(readMe->minimumSize(), readMe->maximumSize());
        // The memo's 368 pixels and the panel's 40 add up to the window's height of 408.
        QCOMPARE(readMe->Panel1->geometry(), QRect(0, 368, 569, 40));
        QCOMPARE(readMe->Memo1->geometry(), QRect(0, 0, 569, 368));
        QCOMPARE(readMe->BitBtn1->parentWidget(), readMe->Panel1);
        QCOMPARE(readMe->BitBtn1->text(), QStringLiteral("OK"));
        QVERIFY(readMe->BitBtn1->isDefault());
        // The button's geometry is relative to its parent, checked above to be Panel1, so it can
        // be compared with the panel's own rect().
        QCOMPARE(readMe->BitBtn1->geometry().center(), readMe->Panel1->rect().center());

        QPlainTextEdit *memo = readMe->Memo1;
        QVERIFY(memo->isReadOnly());
        QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // family() returns the family asked for, not the one the system found, so this holds on
        // machines without that font too.
        QCOMPARE(memo->font().family(), QStringLiteral("Courier New"));
        QCOMPARE(memo->font().pointSize(), 10);
        // Every character of the read-me takes the same room, so underlines
        // and indents line up whatever font stands in for Courier New.
        const QFontMetrics metrics(memo->font());
        const int advance = metrics.horizontalAdvance('~');
        for (const QChar c : readMeText()) {
            if (c != '\n')
                QVERIFY2(metrics.horizontalAdvance(c) == advance, qPrintable(QString(c)));
        }
        QCOMPARE(memo->toPlainText(), readMeText());
        // A plain-text document makes one block of each line, whether or not it is wrapped on
        // screen.
        QCOMPARE(memo->document()->blockCount(), readMeLines().size());
        QCOMPARE(memo->document()->lastBlock().text(), QStringLiteral(" "));
    }

    // The underlines and the lines of lists stay one line on screen: none of
    // the read-me's lines is wider than the memo shows without wrapping.
    void readMeLinesFitTheMemo()
    {
        open(readMe.get());
        QPlainTextEdit *memo = readMe->Memo1;
        const QFontMetrics metrics(memo->font());
        // The document keeps its margin on both the left and the right, so it is taken off twice.
        // The viewport has its final width only once the window is shown, hence open() first.
        const int room = memo->viewport()->width() - 2 * int(memo->document()->documentMargin());
        for (const QString &line : readMeLines())
            QVERIFY2(metrics.horizontalAdvance(line) <= room, qPrintable(line));
        // lineCount() counts lines as laid out, so one wrapped line would make it larger than the
        // number of text lines.
        QCOMPARE(memo->document()->lineCount(), readMeLines().size());
    }

    void typingChangesNothingAndReopeningShowsTheSame()
    {
        open(readMe.get());
        QPlainTextEdit *memo = readMe->Memo1;
        memo->setFocus();
        QTest::keyClicks(memo, "typed");
        QTest::keyClick(memo, Qt::Key_Delete);
        QTest::keyClick(memo, Qt::Key_Backspace);
        // Ctrl+V stands for pasting, which must leave the text alone just as typing does.
        QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(memo->toPlainText(), readMeText());
        QVERIFY(readMe->isVisible());

        // A read-only memo does not use Return itself, so the key travels up to the dialog and its
        // default button.
        QTest::keyClick(memo, Qt::Key_Return); // Enter presses OK
        QVERIFY(!readMe->isVisible());
        QCOMPARE(readMe->result(), int(QDialog::Accepted));

        for (int round = 0; round < 2; ++round) {
            QTimer::singleShot(0, readMe.get(), [&] { readMe->BitBtn1->click(); });
            readMe->execute();
            QCOMPARE(readMe->result(), int(QDialog::Accepted));
            QCOMPARE(memo->toPlainText(), readMeText());
        }
    }
};

VN_TEST_MAIN(AboutReadMeTest)
#include "tst_aboutreadme.moc"
