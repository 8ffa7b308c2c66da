#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class MainWindowLink;

// Reads a whole text as a 32-bit integer the way the program's number boxes
// always have: an optional sign, then decimal digits, or hexadecimal digits
// after "$" or "0x". Nothing else may stand around it, not even blanks.
// Empty when the text is not such a number or does not fit.
std::optional<int> strToIntValue(const QString &text);
// The same in 64 bits, for line numbers, which can pass what 32 bits hold in a
// text of gigabytes: decimal numbers fit the signed range, hexadecimal ones
// are bit patterns of up to 64 bits.
std::optional<qint64> strToInt64Value(const QString &text);

// The Go To Line dialog: modal, created once, when first used, and only shown and
// hidden after that, so a number left with Cancel shows again next time.
class TfrmGoto : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmGoto(MainWindowLink &main);

    // --- Handlers ---
    void FormShow();
    // Moves the active document's caret to the start of the displayed line
    // whose number (from 1) is in the box, and closes the dialog. Throws
    // AppError when the box holds no integer; the dialog then stays open
    // with its text. The button and Enter run it through the general error
    // report.
    void btnGoClick();
    void btnCancelClick();

    // --- Controls ---
    QLabel *labelLine;
    QLineEdit *editLine;
    QPushButton *btnGo;
    QPushButton *btnCancel;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    MainWindowLink &m_main;
};
