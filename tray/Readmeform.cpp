#include "tray/Readmeform.h"

#include "shared/DialogPlacement.h"
#include "tray/ReadMeText.h"

#include <QFont>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

TfrmReadMe::TfrmReadMe(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmReadMe"));
    useDialogFont(this);
    setWindowTitle(QStringLiteral("Vellumnote ReadMe"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    setFixedSize(569, 408);

    constexpr int PanelHeight = 40;

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(0, 0, width(), height() - PanelHeight);
    // A fixed-pitch font, so the "~" underlines and the indents line up;
    // where Courier New is missing the desktop's own fixed-pitch font stands in.
    QFont font(QStringLiteral("Courier New"));
    font.setPointSize(10);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    Memo1->setFont(font);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setPlainText(readMeText());

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, height() - PanelHeight, width(), PanelHeight);

    BitBtn1 = new QPushButton(QStringLiteral("OK"), Panel1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry((width() - 75) / 2, (PanelHeight - 25) / 2, 75, 25);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

    // The OK button has the focus, so Enter closes the window at once;
    // the memo is reached with Tab or the mouse.
    setTabOrder(BitBtn1, Memo1);
}

void TfrmReadMe::execute()
{
    exec();
}
