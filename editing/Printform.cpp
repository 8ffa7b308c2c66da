#include "Printform.h"

#include "editing/PrintJob.h"
#include "platform/ColorValue.h"
#include "platform/Editor.h"
#include "platform/ErrorReport.h"
#include "platform/UiServices.h"
#include "shared/BusyCursor.h"
#include "shared/ColorSwatch.h"
#include "shared/Command.h"
#include "shared/DialogLayout.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QShowEvent>

namespace {

const QString OopsCaption = QStringLiteral("Oops!");
const QString NoRangeText = QStringLiteral("You must select a print range before printing.");
constexpr int White = 0xFFFFFF;

} // namespace

TfrmPrint::TfrmPrint(QWidget *mainWindow, std::function<Editor *()> activeEditor)
    : QDialog(mainWindow), m_activeEditor(std::move(activeEditor)),
      // Without any printer installed Qt's default printer is a PDF file
      // with no name yet: Print then says to choose one in Page Setup.
      m_printer(nullptr)
{
    // No default button: Enter presses only a button that has the focus.
    constexpr ControlOptions Button = ControlOption::NoDefault;
    buildDialog(
        this, {"frmPrint", QStringLiteral("Print"), QSize(339, 257), false},
        {
            {groupColors, "groupColors", QStringLiteral("Colors"), at(16, 16, 305, 121)},
            {labelTextColor, nullptr, QStringLiteral("Text Color:"), at(16, 24), ControlOptions(),
             "groupColors"},
            {shapeColor, "shapeColor", QString(), at(80, 24, 33, 33), ControlOptions(),
             "groupColors"},
            {labelBackgroundColor, nullptr, QStringLiteral("Background Color:"), at(144, 24),
             ControlOptions(), "groupColors"},
            {shapeBackground, "shapeBackground", QString(), at(248, 24, 33, 33), ControlOptions(),
             "groupColors"},
            // Two lines in the font the dialog was drawn for; a wider desktop
            // font may need a third, which still fits above the box's bottom
            // edge.
            {labelNote, nullptr,
             QStringLiteral("Please note:  You cannot change the background color "
                            "when printing.  It will always be white."),
             at(16, 74, 268, 31), ControlOption::GrowToText, "groupColors"},
            {groupOptions, "groupOptions", QStringLiteral("Options"), at(16, 152, 217, 81)},
            {labelPrintRange, nullptr, QStringLiteral("Print Range:"), at(16, 24), ControlOptions(),
             "groupOptions", "boxPrintRange"},
            {boxPrintRange, "boxPrintRange", QString(), at(96, 24, 97, 33), ControlOptions(),
             "groupOptions"},
            {btnPrint, "btnPrint", QStringLiteral("Print"), at(248, 152, 75, 25), Button},
            {btnSetup, "btnSetup", QStringLiteral("Page Setup"), at(248, 184, 75, 25), Button},
            {btnCancel, "btnCancel", QStringLiteral("Cancel"), at(248, 216, 75, 25), Button},
        },
        {"btnPrint", "btnCancel", "boxPrintRange", "btnSetup"});
    shapeColor->setToolTip(QStringLiteral("Text Color"));
    shapeColor->setStatusTip(QStringLiteral("Text Color"));
    // The paper is always white; this square only says so.
    shapeBackground->setColorValue(White);
    shapeBackground->unsetCursor();
    boxPrintRange->setSelectionMode(QAbstractItemView::SingleSelection);
    boxPrintRange->addItems({QStringLiteral("Entire Text"), QStringLiteral("Selected Area")});

    richSelection.font = QFont(QStringLiteral("Courier New"));
    richSelection.font.setPixelSize(13);
    richSelection.color = Qt::black;

    const auto connectButton = [this](QPushButton *button, void (TfrmPrint::*handler)()) {
        connectCommand(button, &QPushButton::clicked, this,
                       [this, handler] { (this->*handler)(); });
    };
    connectButton(btnPrint, &TfrmPrint::btnPrintClick);
    connectButton(btnSetup, &TfrmPrint::btnSetupClick);
    connectButton(btnCancel, &TfrmPrint::btnCancelClick);
    connectCommand(shapeColor, &ColorSwatch::pressed, this, [this] { shapeColorMouseDown(); });
}

TfrmPrint::~TfrmPrint() = default;

int TfrmPrint::printColorValue() const
{
    return shapeColor->colorValue();
}

void TfrmPrint::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show is the window system's (a desktop switch, a restore),
    // not the dialog going from hidden to visible.
    if (!event->spontaneous())
        FormShow();
}

void TfrmPrint::FormShow()
{
    boxPrintRange->setCurrentRow(EntireText);
    if (Editor *editor = m_activeEditor()) {
        shapeColor->setColorValue(editor->textColorValue());
        richSelection.font = editor->documentFont();
    }
}

void TfrmPrint::shapeColorMouseDown()
{
    QColor color = m_colorDialogColor;
    if (!uiServices().chooseColor(this, color))
        return;
    m_colorDialogColor = color;
    shapeColor->setColorValue(ColorValue::fromColor(color));
}

void TfrmPrint::btnSetupClick()
{
    QPrintDialog dialog(&printer(), this);
    dialog.setWindowTitle(QStringLiteral("Page Setup"));
    // The range to print is this dialog's choice, not the set-up's.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize |
                      QAbstractPrintDialog::PrintCollateCopies);
    // Confirming here sets the printer up; printing is this dialog's Print.
    if (auto *buttons = dialog.findChild<QDialogButtonBox *>()) {
        if (QPushButton *ok = buttons->button(QDialogButtonBox::Ok))
            ok->setText(QStringLiteral("OK"));
    }
    dialog.exec();
}

void TfrmPrint::btnPrintClick()
{
    Editor *editor = m_activeEditor();
    if (!editor)
        return;
    const QList<QListWidgetItem *> chosen = boxPrintRange->selectedItems();
    if (chosen.isEmpty()) {
        uiServices().messageBox(this, NoRangeText, OopsCaption, UiServices::Ok, UiServices::NoIcon);
        return;
    }
    // The document's own lines, not the lines as the window wraps them: the
    // printout wraps at the width of the paper.
    richSelection.text = boxPrintRange->row(chosen.first()) == SelectedArea ? editor->selectedText()
                                                                            : editor->text();
    richSelection.font = editor->documentFont();
    richSelection.color = ColorValue::toColor(printColorValue());

    // Jobs have no title.
    printer().setDocName(QString());
    PrintResult result;
    {
        BusyCursor busy;
        result = printText(printer(), richSelection.text, richSelection.font, richSelection.color);
    }
    if (!result.ok()) {
        if (result.reason.isEmpty())
            throw AppError(result.error);
        throw AppError(result.error, QStringLiteral("print on"), printer().printerName(),
                       result.reason);
    }
    hide();
}

void TfrmPrint::btnCancelClick()
{
    reject();
}

QPrinter &TfrmPrint::printer()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}
