#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QString>

#include <functional>
#include <memory>

class ColorSwatch;
class Editor;
class QGroupBox;
class QLabel;
class QListWidget;
class QPrinter;
class QPushButton;

// The Print dialog: modeless and not kept on top, created once, when first used,
// and only shown and hidden after that. It prints the active document, whole
// or its selection, in the document's font and in the print colour the swatch
// shows, always on white paper.
class TfrmPrint : public QDialog
{
    Q_OBJECT

public:
    // `mainWindow` is the dialog's owner; `activeEditor` gives the active
    // document's editor anew for every use, as the dialog keeps none.
    TfrmPrint(QWidget *mainWindow, std::function<Editor *()> activeEditor);
    ~TfrmPrint() override;

    // boxPrintRange's items, in order.
    enum PrintRangeItem { EntireText = 0, SelectedArea = 1 };

    // The printer that Page Setup sets up and Print prints on; it outlives
    // each use, so the choices made in Page Setup hold for the following
    // jobs. Tests point it at a PDF file.
    // Made at its first use: asking the print system for its printers takes
    // long enough to be felt at start-up.
    QPrinter &printer();
    // The print colour, as the settings file stores colours (see ColorValue).
    int printColorValue() const;

    // --- Handlers ---
    void FormShow();
    // Opens the colour dialog; a confirmed colour becomes the print colour.
    void shapeColorMouseDown();
    // Opens the desktop's printer set-up, where a printer, the paper and the
    // orientation are chosen, or printing to a PDF file.
    void btnSetupClick();
    // Prints the chosen range of the document active at the click and hides
    // the dialog. Throws AppError when the job fails; the dialog then stays
    // open. The button runs it through the general error report.
    void btnPrintClick();
    void btnCancelClick();

    // --- Controls ---
    QGroupBox *groupColors;
    QLabel *labelTextColor;
    ColorSwatch *shapeColor;
    QLabel *labelBackgroundColor;
    ColorSwatch *shapeBackground;
    QLabel *labelNote;
    QGroupBox *groupOptions;
    QLabel *labelPrintRange;
    QListWidget *boxPrintRange;
    QPushButton *btnPrint;
    QPushButton *btnSetup;
    QPushButton *btnCancel;

    // What the last print printed: its text, font and colour, kept until the
    // next print replaces them.
    struct PrintSource
    {
        QString text;
        QFont font;
        QColor color;
    };
    PrintSource richSelection;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::function<Editor *()> m_activeEditor;
    std::unique_ptr<QPrinter> m_printer;
    // The colour dialog opens with the colour last chosen in it.
    QColor m_colorDialogColor = Qt::black;
};
