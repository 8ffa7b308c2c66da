/*
 * Prints into PDF files and reads them back with poppler's command-line tools, which must be
 * installed, to check what reaches the paper. The first tests call printText() on a QPrinter of
 * their own; the later ones work the print dialog, whose printer init() points at a file in a
 * temporary folder. Text comes back through pdfWords() and printedLines(), colours through
 * renderPage() and pixelsNear(). RecordingUi supplies prepared answers for the colour dialog and
 * collects the messages, and cleanup() fails a test that left anything in its list of unexpected
 * calls.
 */
#include "editing/PrintJob.h"
#include "editing/Printform.h"
#include "platform/ColorValue.h"
#include "platform/Editor.h"
#include "shared/AppInfo.h"
#include "shared/ColorSwatch.h"
#include "support/FakeUiServices.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

// What the colour dialog was opened with, besides the fake's answers.
class RecordingUi : public vntest::FakeUiServices
{
public:
    QList<QColor> colorsOffered;

    bool chooseColor(QWidget *parent, QColor &color) override
    {
        // Noted before the call, because color is passed on by non-const reference and may come
        // back as the answer.
        colorsOffered << color;
        return FakeUiServices::chooseColor(parent, color);
    }
};

// Runs one of poppler's tools and gives back what it printed.
QByteArray runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // A tool that is missing, hangs for a minute or exits with an error gives an empty result and
    // a warning. Callers then see -1 pages, no words or a null image, and their own checks fail.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning() << program << arguments << process.errorString()
                   << process.readAllStandardError();
        return {};
    }
    return process.readAllStandardOutput();
}

int pageCount(const QString &pdf)
{
    const QString info = QString::fromUtf8(runTool(QStringLiteral("pdfinfo"), {pdf}));
    // The page count stands on a line in the middle of the output, so ^ has to match at every line
    // start.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
            .match(info);
    // -1 can equal no real page count, so a failed read cannot pass as an empty document.
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// A word on a page, in points from the page's top left corner.
struct PdfWord
{
    // Counts from 1, as the tools do.
    int page;
    double left;
    // Grows downwards, so a lower line has a larger top.
    double top;
    double right;
    double bottom;
    QString text;
};

QList<PdfWord> pdfWords(const QString &pdf)
{
    // The last "-" sends the result to standard output instead of a file beside the PDF.
    const QString html = QString::fromUtf8(
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
    // One pattern finds both page starts and words, so the matches come in document order and each
    // word belongs to the last page start passed. HTML escapes in the text are not undone.
    const QRegularExpression item(
        QStringLiteral("<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<PdfWord> words;
    int page = 0;
    for (auto it = item.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.captured(0).startsWith(QStringLiteral("<page"))) {
            ++page;
            continue;
        }
        words.append({page, match.captured(1).toDouble(), match.captured(2).toDouble(),
                      match.captured(3).toDouble(), match.captured(4).toDouble(),
                      match.captured(5)});
    }
    return words;
}

// The printed lines of one page (0: all pages), each its words joined by a
// blank: words whose tops agree stand on one line.
QStringList printedLines(const QList<PdfWord> &words, int page = 0)
{
    QStringList lines;
    double top = -1;
    int linePage = 0;
    for (const PdfWord &word : words) {
        if (page != 0 && word.page != page)
            continue;
        // Half a point absorbs rounding in the coordinates. The page is compared as well, since
        // the last line of one page and the first of the next could share a top. Only neighbours
        // in the list are joined, so the words of a line must follow one another.
        if (lines.isEmpty() || word.page != linePage || qAbs(word.top - top) > 0.5) {
            lines.append(word.text);
            top = word.top;
            linePage = word.page;
        } else {
            lines.last() += QLatin1Char(' ') + word.text;
        }
    }
    return lines;
}

// Page `page` (from 1) rendered at `dpi` dots per inch.
QImage renderPage(const QString &pdf, int page, int dpi)
{
    // With -singlefile pdftoppm adds just ".ppm" to this prefix and no page number, which gives
    // the name read back below.
    const QString prefix = pdf + QStringLiteral(".page");
    runTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
             QString::number(page), QStringLiteral("-l"), QString::number(page),
             QStringLiteral("-singlefile"), pdf, prefix});
    return QImage(prefix + QStringLiteral(".ppm"));
}

int pixelsNear(const QImage &image, const QColor &color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Pixels blended at a letter's edge mostly fall outside this range: blue half mixed
            // with white is about (128, 128, 255), and 128 is far more than 40 from 0.
            if (qAbs(pixel.red() - color.red()) <= 40 &&
                qAbs(pixel.green() - color.green()) <= 40 &&
                qAbs(pixel.blue() - color.blue()) <= 40)
                ++count;
        }
    }
    return count;
}

QString numberedLines(int count)
{
    QString text;
    for (int i = 1; i <= count; ++i)
        text += QStringLiteral("Line %1\r\n").arg(i, 4, 10, QLatin1Char('0'));
    return text;
}

QFont testFont(int points = 10)
{
    // If this font is not installed Qt picks another, and then the page and line counts expected
    // in the tests can shift.
    return QFont(QStringLiteral("DejaVu Sans Mono"), points);
}

} // namespace

class PrintTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<RecordingUi> ui;
    std::unique_ptr<QWidget> mainWindow;
    // The editor and the dialog get mainWindow as their parent and are never deleted here;
    // resetting mainWindow ends both.
    Editor *editor = nullptr;
    TfrmPrint *dialog = nullptr;
    std::unique_ptr<QTemporaryDir> dir;
    QString output;

    void pointAt(QPrinter &printer, const QString &file)
    {
        // An empty name alone would switch to the machine's default printer.
        printer.setOutputFileName(file);
        // Set after the name, because setOutputFileName() picks a format itself: PDF for a name
        // ending in .pdf, the native printer for an empty one.
        printer.setOutputFormat(QPrinter::PdfFormat);
    }

    void open()
    {
        dialog->show();
        // Exposed is enough here, as the tests send clicks straight to the widgets and do not
        // depend on keyboard focus.
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
    }

private slots:
    void init()
    {
        ui = std::make_unique<RecordingUi>();
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        // Only a name so far. The file appears when something is printed, so tests take its
        // absence as proof that nothing was.
        output = dir->filePath(QStringLiteral("out.pdf"));
        mainWindow = std::make_unique<QWidget>();
        mainWindow->resize(640, 480);
        editor = new Editor(mainWindow.get());
        editor->setGeometry(0, 0, 640, 480);
        editor->setDocumentFont(testFont());
        // The dialog is given a function that returns the editor, not the editor itself.
        dialog = new TfrmPrint(mainWindow.get(), [this] { return editor; });
        // Tests never print on a printer of the machine they run on.
        pointAt(dialog->printer(), output);
    }

    void cleanup()
    {
        mainWindow.reset();
        // Copied before the fake goes. The comparison comes last because a failing QCOMPARE
        // returns at once and would skip the clean-up after it.
        const QStringList unexpected = ui->unexpected;
        ui.reset();
        dir.reset();
        QCOMPARE(unexpected, QStringList());
    }

    // --- The page layout on its own ---

    void longTextFillsPageAfterPage()
    {
        QPrinter printer(QPrinter::HighResolution);
        pointAt(printer, output);
        const PrintResult result = printText(printer, numberedLines(200), testFont(), Qt::black);
        QVERIFY2(result.ok(), qPrintable(result.error));

        // Counted in the file itself, so the number that printText() reports is checked against
        // something independent.
        const int pages = pageCount(output);
        QVERIFY(pages >= 3);
        QCOMPARE(result.pages, pages);
        const QList<PdfWord> words = pdfWords(output);
        // Every line once, in order, across the pages.
        const QStringList lines = printedLines(words);
        QCOMPARE(lines.size(), 200);
        for (int i = 0; i < lines.size(); ++i)
            QCOMPARE(lines.at(i), QStringLiteral("Line %1").arg(i + 1, 4, 10, QLatin1Char('0')));
        QVERIFY(!printedLines(words, 1).contains(QStringLiteral("Line 0200")));
        QCOMPARE(printedLines(words, pages).last(), QStringLiteral("Line 0200"));
        // Each page starts at the top of its printable area, as the first did,
        // and is filled before the next begins.
        for (int page = 2; page <= pages; ++page) {
            const auto first = std::find_if(words.begin(), words.end(),
                                            [page](const PdfWord &w) { return w.page == page; });
            QVERIFY(first != words.end());
            QVERIFY(qAbs(first->top - words.first().top) < 0.5);
        }
        // Every line within the printable area, and each full page filled
        // to less than a line above its bottom.
        const QRectF area = printer.pageLayout().paintRect(QPageLayout::Point);
        // Each line holds two words, "Line" and its number, with the same top. The search
        // therefore looks for the first word that stands lower, not for the second word.
        const auto secondLine = std::find_if(words.begin(), words.end(), [&](const PdfWord &w) {
            return w.top > words.first().top + 0.5;
        });
        QVERIFY(secondLine != words.end());
        const double lineHeight = secondLine->top - words.first().top;
        // One point of slack on either side allows for word boxes that reach slightly beyond the
        // glyphs' line.
        for (const PdfWord &word : words)
            QVERIFY(word.top >= area.top() - 1 && word.bottom <= area.bottom() + 1);
        // The last page is left out, since it may be only partly filled.
        for (int page = 1; page < pages; ++page) {
            const auto last = std::find_if(words.rbegin(), words.rend(),
                                           [page](const PdfWord &w) { return w.page == page; });
            // A gap smaller than one line height means that no further line would have fitted.
            QVERIFY(area.bottom() - last->bottom < lineHeight);
        }
    }

    void linesWrapAtThePageWidth_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("joiner"); // between printed lines, to give the text back
        QTest::addColumn<int>("minimumLines");
        QTest::addColumn<int>("maximumLines");

        QStringList words;
        // Words of many lengths, so no line is a whole number of words by chance.
        for (int i = 1; i <= 60; ++i)
            words << QStringLiteral("alpha%1").arg(i * i * 7);
        // The numbers run from 7 to 60 * 60 * 7 = 25200, so the words have 6 to 10 characters and
        // the lines break at uneven places.
        QTest::newRow("a paragraph wraps between words")
            << words.join(QLatin1Char(' ')) << QStringLiteral(" ") << 4 << 100;
        // 303 characters without a blank. The joiner is empty because a break inside a word must
        // not add anything.
        QTest::newRow("a word longer than a line is broken")
            << QString(300, QLatin1Char('x')) + QStringLiteral("end") << QString() << 3 << 100;
        // CR LF, LF and CR each end a line, and CR LF ends just one, so four words stand on
        // exactly four lines.
        QTest::newRow("every kind of line break ends a line")
            << QStringLiteral("one\r\ntwo\nthree\rfour\r\n") << QStringLiteral(" ") << 4 << 4;
        QTest::newRow("tabs keep a line whole")
            << QStringLiteral("one\ttwo\tthree\tfour") << QStringLiteral(" ") << 1 << 1;
    }

    void linesWrapAtThePageWidth()
    {
        QFETCH(QString, text);
        QFETCH(QString, joiner);
        QFETCH(int, minimumLines);
        QFETCH(int, maximumLines);

        QPrinter printer(QPrinter::HighResolution);
        pointAt(printer, output);
        const PrintResult result = printText(printer, text, testFont(), Qt::black);
        QVERIFY2(result.ok(), qPrintable(result.error));

        const QList<PdfWord> words = pdfWords(output);
        const QStringList lines = printedLines(words);
        // The bounds are loose where the count depends on paper and font, and exact where the text
        // alone decides it.
        QVERIFY(lines.size() >= minimumLines);
        QVERIFY(lines.size() <= maximumLines);
        // Nothing lost, nothing added, no word split where it fits a line.
        QCOMPARE(lines.join(joiner), text.simplified());
        // No line runs past the printable area.
        const double rightEdge = printer.pageLayout().paintRect(QPageLayout::Point).right();
        for (const PdfWord &word : words)
            QVERIFY2(word.right <= rightEdge + 0.5, qPrintable(word.text));
    }

    void copiesThePrinterCannotMake_data()
    {
        QTest::addColumn<bool>("collate");
        QTest::addColumn<QList<int>>("order"); // the pages of one copy
        // Collated copies come one whole document after another; otherwise each page is repeated
        // before the next begins.
        QTest::newRow("collated") << true << QList<int>{1, 2, 1, 2};
        QTest::newRow("not collated") << false << QList<int>{1, 1, 2, 2};
    }

    void copiesThePrinterCannotMake()
    {
        QFETCH(bool, collate);
        QFETCH(QList<int>, order);
        const QString text = numberedLines(100);

        QPrinter single(QPrinter::HighResolution);
        pointAt(single, output);
        QVERIFY(printText(single, text, testFont(), Qt::black).ok());
        QCOMPARE(pageCount(output), 2);
        const QList<PdfWord> singleWords = pdfWords(output);
        // The first line of a page serves as its fingerprint. value(0) gives an empty string for a
        // page without text, where at(0) would abort.
        const QStringList pageStarts = {printedLines(singleWords, 1).value(0),
                                        printedLines(singleWords, 2).value(0)};

        QPrinter printer(QPrinter::HighResolution);
        const QString copies = dir->filePath(QStringLiteral("copies.pdf"));
        pointAt(printer, copies);
        // The premise: a PDF printer does not multiply pages itself, so the repeated pages must
        // come from printText().
        QVERIFY(!printer.supportsMultipleCopies());
        printer.setCopyCount(2);
        printer.setCollateCopies(collate);
        const PrintResult result = printText(printer, text, testFont(), Qt::black);
        QVERIFY2(result.ok(), qPrintable(result.error));
        // Repeated pages count too: two pages in two copies.
        QCOMPARE(result.pages, 4);
        QCOMPARE(pageCount(copies), 4);
        const QList<PdfWord> words = pdfWords(copies);
        // Both lists count from 0 and the page numbers from 1. For page 3 of the collated row,
        // order.at(2) is 1, so it must start like pageStarts.at(0).
        for (int page = 1; page <= 4; ++page)
            QCOMPARE(printedLines(words, page).value(0), pageStarts.at(order.at(page - 1) - 1));
    }

    // --- The dialog ---

    void everyShowingTakesTheDocumentsColour()
    {
        editor->setTextColorValue(ColorValue::fromColor(Qt::blue));
        open();
        QCOMPARE(dialog->boxPrintRange->currentRow(), int(TfrmPrint::EntireText));
        QVERIFY(dialog->boxPrintRange->item(TfrmPrint::EntireText)->isSelected());
        QCOMPARE(dialog->printColorValue(), ColorValue::fromColor(Qt::blue));

        // Any mouse button on the swatch opens the colour dialog, first with
        // black, then with the colour last chosen in it.
        ui->colorAnswers << QColor(Qt::red) << QColor();
        QTest::mouseClick(dialog->shapeColor, Qt::LeftButton);
        QCOMPARE(dialog->printColorValue(), ColorValue::fromColor(Qt::red));
        QTest::mouseClick(dialog->shapeColor, Qt::RightButton);
        QCOMPARE(dialog->printColorValue(), ColorValue::fromColor(Qt::red));
        // Black is offered first although the swatch shows blue, so the colour dialog does not
        // start from the swatch.
        QCOMPARE(ui->colorsOffered, (QList<QColor>{Qt::black, Qt::red}));
        // Moved off the default so that the reset at the next showing can be seen.
        dialog->boxPrintRange->setCurrentRow(TfrmPrint::SelectedArea);

        // Shown again: the document's colour and the whole text once more.
        dialog->btnCancelClick();
        QVERIFY(!dialog->isVisible());
        editor->setTextColorValue(ColorValue::fromColor(Qt::darkGreen));
        open();
        QCOMPARE(dialog->printColorValue(), ColorValue::fromColor(Qt::darkGreen));
        QCOMPARE(dialog->boxPrintRange->currentRow(), int(TfrmPrint::EntireText));
        ui->colorAnswers << QColor();
        QTest::mouseClick(dialog->shapeColor, Qt::LeftButton);
        // The last chosen red outlives the hiding of the dialog, while the swatch has gone back to
        // the document's colour.
        QCOMPARE(ui->colorsOffered.last(), QColor(Qt::red));
    }

    void printsInThePrintColour_data()
    {
        QTest::addColumn<QColor>("chosen"); // invalid: the dialog is cancelled
        QTest::addColumn<bool>("useSwatch");
        QTest::addColumn<QColor>("printed");
        // The colour that would show up if the wrong source were used.
        QTest::addColumn<QColor>("absent");
        QTest::newRow("swatch left alone")
            << QColor() << false << QColor(Qt::blue) << QColor(Qt::red);
        QTest::newRow("red chosen")
            << QColor(Qt::red) << true << QColor(Qt::red) << QColor(Qt::blue);
        QTest::newRow("colour dialog cancelled")
            << QColor() << true << QColor(Qt::blue) << QColor(Qt::red);
    }

    void printsInThePrintColour()
    {
        QFETCH(QColor, chosen);
        QFETCH(bool, useSwatch);
        QFETCH(QColor, printed);
        QFETCH(QColor, absent);

        // Large bold letters leave solid areas even in a coarse image: 48 points at 30 dots per
        // inch are 48 / 72 * 30 = 20 pixels.
        QFont big = testFont(48);
        big.setBold(true);
        editor->setDocumentFont(big);
        editor->setTextColorValue(ColorValue::fromColor(Qt::blue));
        editor->setText(QStringLiteral("MMMMMMMM\r\nMMMMMMMM\r\n"));
        open();
        if (useSwatch) {
            // The answer has to be queued before the click that asks for it.
            ui->colorAnswers << chosen;
            QTest::mouseClick(dialog->shapeColor, Qt::LeftButton);
        }
        dialog->btnPrint->click();
        QVERIFY(!dialog->isVisible());
        QCOMPARE(ui->messages.size(), 0);

        const QImage page = renderPage(output, 1, 30);
        QVERIFY(!page.isNull());
        // More than a few stray pixels, so the text itself must have the colour.
        QVERIFY(pixelsNear(page, printed) > 20);
        QCOMPARE(pixelsNear(page, absent), 0);
        // The paper stays white around the text.
        QCOMPARE(page.pixelColor(0, 0), QColor(Qt::white));
        QCOMPARE(page.pixelColor(page.width() - 1, page.height() - 1), QColor(Qt::white));
    }

    void printsTheChosenRange_data()
    {
        QTest::addColumn<int>("range");
        QTest::addColumn<qint64>("selectionStart");
        QTest::addColumn<qint64>("selectionLength");
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("entire text, part selected")
            << int(TfrmPrint::EntireText) << qint64(6) << qint64(3)
            << QStringList{"first line", "second line"};
        // 6 + 12 = 18: "line" covers 6 to 10, the line end 10 to 12 and "second" 12 to 18, so the
        // selection gives two printed lines.
        QTest::newRow("selected area") << int(TfrmPrint::SelectedArea) << qint64(6) << qint64(12)
                                       << QStringList{"line", "second"};
        QTest::newRow("selected area, nothing selected gives a blank page")
            << int(TfrmPrint::SelectedArea) << qint64(3) << qint64(0) << QStringList();
    }

    void printsTheChosenRange()
    {
        QFETCH(int, range);
        QFETCH(qint64, selectionStart);
        QFETCH(qint64, selectionLength);
        QFETCH(QStringList, lines);

        editor->setText(QStringLiteral("first line\r\nsecond line"));
        editor->setSelection(selectionStart, selectionLength);
        open();
        // Chosen after open(), because each showing goes back to the entire text.
        dialog->boxPrintRange->setCurrentRow(range);
        dialog->btnPrint->click();

        QCOMPARE(ui->messages.size(), 0);
        QVERIFY(!dialog->isVisible());
        // Holds for the empty selection as well: a page comes out even though there is nothing to
        // put on it.
        QCOMPARE(pageCount(output), 1);
        QCOMPARE(printedLines(pdfWords(output)), lines);
    }

    // The window wraps long lines where its edge happens to be; the printout
    // wraps at the paper's edge instead.
    void entireTextIgnoresTheWindowsWrapping()
    {
        QStringList words;
        for (int i = 1; i <= 40; ++i)
            words << QStringLiteral("word%1").arg(i, 2, 10, QLatin1Char('0'));
        editor->setText(words.join(QLatin1Char(' ')) + QStringLiteral("\r\nlast"));
        // Wrapping and a width of 160 pixels break the first line on screen into many rows, which
        // the printout must not copy.
        editor->setWordWrap(true);
        mainWindow->resize(160, 300);
        editor->setGeometry(0, 0, 160, 300);
        mainWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(mainWindow.get()));
        // The premise: on screen the first line is wrapped many times.
        QTRY_VERIFY(editor->displayLineStart(8) >= 0);

        open();
        dialog->btnPrint->click();
        QCOMPARE(ui->messages.size(), 0);
        const QStringList lines = printedLines(pdfWords(output));
        QCOMPARE(lines.last(), QStringLiteral("last"));
        // Ten words of six characters with their blanks make 69 characters, far more than a row in
        // the narrow window holds.
        QVERIFY2(lines.first().split(QLatin1Char(' ')).size() >= 10, qPrintable(lines.first()));
        QCOMPARE(lines.mid(0, lines.size() - 1).join(QLatin1Char(' ')),
                 words.join(QLatin1Char(' ')));
    }

    void noRangeChosenAsksForOne()
    {
        editor->setText(QStringLiteral("some text"));
        open();
        // clearSelection() leaves the current row where it was, so the message shows that the
        // dialog goes by the selected row and not by the current one.
        dialog->boxPrintRange->clearSelection();
        dialog->btnPrint->click();

        QCOMPARE(ui->messages.size(), 1);
        QCOMPARE(ui->messages.first().text,
                 QStringLiteral("You must select a print range before printing."));
        QCOMPARE(ui->messages.first().caption, QStringLiteral("Oops!"));
        QCOMPARE(ui->messages.first().buttons, vntest::FakeUiServices::Ok);
        QCOMPARE(ui->messages.first().icon, vntest::FakeUiServices::NoIcon);
        QVERIFY(dialog->isVisible());
        // The question must come before the job starts, so no file may have been created.
        QVERIFY(!QFile::exists(output));
    }

    void failedJobGoesToTheErrorReport_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected");
        // The %1 is filled with the full path in the test, since the temporary folder is not known
        // here.
        QTest::newRow("folder missing")
            << QStringLiteral("missing/out.pdf")
            << QStringLiteral("Cannot print to the file %1: No such file or directory.");
        QTest::newRow("neither printer nor file")
            << QString()
            << QStringLiteral("There is no printer to print on. Choose a printer, or printing to a "
                              "PDF file, in Page Setup.");
    }

    void failedJobGoesToTheErrorReport()
    {
        QFETCH(QString, file);
        QFETCH(QString, expected);
        // An empty name is kept empty; filePath() would turn it into the path of the folder.
        const QString path = file.isEmpty() ? QString() : dir->filePath(file);
        pointAt(dialog->printer(), path);

        editor->setText(QStringLiteral("some text"));
        open();
        // Has to stand before the click that causes the warning. Qt Test also fails the test if
        // the announced warning does not come.
        QTest::ignoreMessage(QtWarningMsg, "QPainter::begin(): Returned false");
        dialog->btnPrint->click();

        QCOMPARE(ui->messages.size(), 1);
        QCOMPARE(ui->messages.first().text, path.isEmpty() ? expected : expected.arg(path));
        QCOMPARE(ui->messages.first().caption, AppInfo::ApplicationTitle);
        QCOMPARE(ui->messages.first().icon, vntest::FakeUiServices::Stop);
        // After a failure the dialog stays open, so the user can choose another target and print
        // again.
        QVERIFY(dialog->isVisible());
        if (!path.isEmpty())
            QVERIFY(!QFile::exists(path));
    }

    void cancelAndCloseHideWithoutPrinting_data()
    {
        // Both ways out have to behave alike, so one test runs for each.
        QTest::addColumn<bool>("titleBar");
        QTest::newRow("Cancel") << false;
        QTest::newRow("title bar's close button") << true;
    }

    void cancelAndCloseHideWithoutPrinting()
    {
        QFETCH(bool, titleBar);
        editor->setText(QStringLiteral("some text"));
        open();
        if (titleBar)
            dialog->close();
        else
            dialog->btnCancel->click();
        QVERIFY(!dialog->isVisible());
        QVERIFY(!QFile::exists(output));
    }

    // With no printer installed the printer set-up still offers a PDF file,
    // and the next print goes there.
    void pageSetupChoosesAPdfFile()
    {
        const QString chosenFile = dir->filePath(QStringLiteral("chosen.pdf"));
        // Takes away the file set by init(), which leaves the dialog with neither a file nor a
        // chosen printer.
        pointAt(dialog->printer(), QString());
        editor->setText(QStringLiteral("set up and printed"));
        open();

        // Starts as a failure text, so a set-up that never opens is reported too. It is cleared
        // only after every step has worked.
        QString problem = QStringLiteral("the printer set-up did not open");
        QString okText;
        QTimer poll;
        // The click on btnSetup does not return while the set-up is open, so a timer looks for it
        // every 20 ms from inside its event loop. Each path that finds the set-up visible must end
        // in accept() or reject(), or the test would hang.
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *setup = dialog->findChild<QPrintDialog *>();
            if (!setup || !setup->isVisible())
                return;
            poll.stop();
            // "printers" and "filename" are object names inside Qt's own print dialog and not part
            // of its public interface, so another Qt may lack them; the check below reports that.
            auto *printers = setup->findChild<QComboBox *>(QStringLiteral("printers"));
            auto *fileName = setup->findChild<QLineEdit *>(QStringLiteral("filename"));
            auto *buttons = setup->findChild<QDialogButtonBox *>();
            if (!printers || !fileName || !buttons) {
                problem = QStringLiteral("the printer set-up has no printer list or file name");
                setup->reject();
                return;
            }
            okText = buttons->button(QDialogButtonBox::Ok)->text();
            // Searched by part of the text, because the entry's full wording is Qt's and can
            // differ.
            const int pdf = printers->findText(QStringLiteral("PDF"), Qt::MatchContains);
            if (pdf < 0) {
                problem = QStringLiteral("the printer set-up offers no PDF file");
                setup->reject();
                return;
            }
            printers->setCurrentIndex(pdf);
            fileName->setText(chosenFile);
            problem.clear();
            setup->accept();
        });
        poll.start(20);
        dialog->btnSetup->click();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(okText, QStringLiteral("OK"));
        QCOMPARE(dialog->printer().outputFormat(), QPrinter::PdfFormat);
        QCOMPARE(dialog->printer().outputFileName(), chosenFile);

        // Printed without setting anything further, so the file chosen in the set-up must have
        // reached the dialog's printer.
        dialog->btnPrint->click();
        QCOMPARE(ui->messages.size(), 0);
        QCOMPARE(printedLines(pdfWords(chosenFile)), QStringList{"set up and printed"});
    }

    void keyboardOrder()
    {
        open();
        QList<QWidget *> order;
        QWidget *widget = dialog->btnPrint;
        // Follows the focus chain as Tab does and skips widgets that Tab cannot reach or that are
        // hidden. The chain is a ring, so the walk ends back at btnPrint; the limit of 20 stops it
        // if btnPrint is not met again.
        do {
            order << widget;
            do
                widget = widget->nextInFocusChain();
            while (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisibleTo(dialog));
        } while (widget != dialog->btnPrint && order.size() < 20);
        QCOMPARE(order, (QList<QWidget *>{dialog->btnPrint, dialog->btnCancel,
                                          dialog->boxPrintRange, dialog->btnSetup}));
        // Push buttons in a QDialog are auto-default unless told otherwise, and then Enter could
        // start a print by accident.
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            QVERIFY(!button->isDefault() && !button->autoDefault());
        // Not being modal leaves the main window usable, so text can still be selected there while
        // the dialog is open.
        QVERIFY(!dialog->isModal());
        QVERIFY(!(dialog->windowFlags() & Qt::WindowStaysOnTopHint));
    }
};

VN_TEST_MAIN(PrintTest)
#include "tst_print.moc"
