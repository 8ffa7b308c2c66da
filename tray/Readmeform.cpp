#include "tray/Readmeform.h"

#include "shared/DialogLayout.h"
#include "tray/ReadMeText.h"

#include <QFont>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

TfrmReadMe::TfrmReadMe(QWidget *parent) : QDialog(parent)
{
    // The text fills the window above a 40-pixel panel with OK in its
    // middle. OK comes first in the Tab order and has the focus, so Enter
    // closes the window at once; the memo is reached with Tab or the mouse.
    buildDialog(this, {"frmReadMe", QStringLiteral("Vellumnote ReadMe"), QSize(569, 408), true},
                {
                    {Memo1, "Memo1", QString(), at(0, 0, 569, 368)},
                    {Panel1, "Panel1", QString(), at(0, 368, 569, 40)},
                    {BitBtn1, "BitBtn1", QStringLiteral("OK"), at(247, 7, 75, 25),
                     ControlOption::DefaultButton, "Panel1"},
                },
                {"BitBtn1", "Memo1"});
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
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmReadMe::execute()
{
    exec();
}
