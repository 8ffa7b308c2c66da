#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class QWidget;

// The ReadMe window (Help menu, F1, toolbar Help menu): the read-me text in
// a read-only, scrolling memo above a bottom panel with an OK button. Static
// and modal, created once, when first used; closing it changes nothing.
class TfrmReadMe : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmReadMe(QWidget *parent = nullptr);

    // Shows the dialog modally until OK or the close box.
    void execute();

    // --- Controls ---
    QPlainTextEdit *Memo1;
    QWidget *Panel1;
    QPushButton *BitBtn1;
};
