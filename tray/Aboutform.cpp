#include "tray/Aboutform.h"

#include "shared/AppInfo.h"
#include "shared/DialogLayout.h"

#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

namespace {

// The program's picture, drawn separately; a build without it shows an empty
// frame and the platform's default window icon rather than failing.
const QString ProgramIconPath = QStringLiteral(":/vellumnote.svg");

} // namespace

TfrmAbout::TfrmAbout(QWidget *parent) : QDialog(parent)
{
    // The headings: 10 points at the 96 dots per inch the layout is drawn
    // for, in the desktop's own sans-serif family as for the rest of the
    // dialog, and selectable.
    constexpr ControlOptions Heading = ControlOption::TenPointText | ControlOption::SelectableText;
    buildDialog(
        this, {"frmAbout", QStringLiteral("About Vellumnote"), QSize(353, 401), true},
        {
            {Bevel1, "Bevel1", QString(), at(16, 16, 50, 50)},
            {Image1, "Image1", QString(), at(9, 9, 32, 32), ControlOptions(), "Bevel1"},
            {labelName, "labelName", AppInfo::ApplicationTitle + QLatin1Char(' '), at(80, 16),
             Heading},
            {labelSystems, "labelSystems", QStringLiteral("Windows 95/98/2000/NT/ME/XP"),
             at(80, 36), Heading},
            {labelRights, "labelRights", QStringLiteral("\u00A9 2001-2004 Vellumnote Authors"),
             at(80, 56), Heading},
            {labelWeb, "labelWeb", QStringLiteral("www.vellumnote.example"), at(80, 76), Heading},
            {labelEmail, "labelEmail",
             QStringLiteral("author@vellumnote.example\nsuggestions@vellumnote.example"),
             at(80, 96), Heading},
            {groupMoreInformation, "groupMoreInformation", QStringLiteral("More Information"),
             at(24, 160, 305, 169)},
            {labelTerms, "labelTerms",
             QStringLiteral("Vellumnote is free. You may copy it and give it to anyone, free of "
                            "charge, as long as it is passed on whole and unchanged. It may not be "
                            "sold. If you pass it on, a short e-mail to the author is welcome, "
                            "though never required."),
             at(12, 20, 281, 80), ControlOption::WordWrap, "groupMoreInformation"},
            {labelThanks, "labelThanks",
             QStringLiteral(
                 "Many thanks to everyone who tried the early versions, reported bugs "
                 "and wrote in with ideas: much of this version began in those letters."),
             at(12, 104, 281, 56), ControlOption::WordWrap, "groupMoreInformation"},
            {BitBtn1, "BitBtn1", QStringLiteral("OK"), at(139, 352, 75, 25),
             ControlOption::DefaultButton},
        });
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    const QIcon icon(ProgramIconPath);
    if (!icon.isNull()) {
        setWindowIcon(icon);
        Image1->setPixmap(icon.pixmap(32, 32));
    }
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmAbout::execute()
{
    // The result is dropped, because OK and the close box mean the same here.
    exec();
}
