/*
 * Builds a fixed-size dialog once, in its constructor, and shows it on request. Two helpers make
 * the labels: one for single headings that size themselves to their text, one for wrapped
 * paragraphs that must fit a given rectangle. Everything is placed by pixel coordinates without a
 * layout, so a longer text or a moved control means adjusting its neighbours by hand. The controls
 * are owned by the dialog through their parents, and nothing here is read back after it closes.
 */
#include "tray/Aboutform.h"

#include "shared/AppInfo.h"
#include "shared/DialogPlacement.h"

#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

namespace {

// The program's picture, drawn separately; a build without it shows an empty
// frame and the platform's default window icon rather than failing.
const QString ProgramIconPath = QStringLiteral(":/vellumnote.svg");

QLabel *newHeadingLabel(QWidget *parent, const QString &name, const QString &text, int top)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    // 10 points at the 96 dots per inch the layout is drawn for; the
    // desktop's own sans-serif family, as for the rest of the dialog.
    QFont font = label->font();
    // 10 points are 10 * 96 / 72 = 13.3 pixels, rounded to 13. A pixel size keeps the headings in
    // step with the pixel positions around them when the screen's resolution setting differs.
    font.setPixelSize(13);
    label->setFont(font);
    // Lets the user mark and copy the text, such as the web or e-mail address.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The picture frame ends at 16 + 50 = 66, so the headings start 14 pixels to its right.
    // Callers step the top by 20 for each line.
    label->move(80, top);
    label->adjustSize();
    return label;
}

// The caller gives the whole rectangle, because a wrapped label has no single natural size. Text
// that needs more lines than fit is cut off at the bottom.
QLabel *newParagraph(QWidget *parent, const QString &name, const QString &text, const QRect &place)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(place);
    return label;
}

} // namespace

TfrmAbout::TfrmAbout(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    // Comes before the labels are made, since newHeadingLabel starts from the font a label already
    // has.
    useDialogFont(this);
    setWindowTitle(QStringLiteral("About Vellumnote"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    setFixedSize(353, 401);
    const QIcon icon(ProgramIconPath);
    if (!icon.isNull())
        setWindowIcon(icon);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(16, 16, 50, 50);
    // A child of the frame, so its position counts from the frame's corner: (50 - 32) / 2 = 9
    // centres the picture.
    Image1 = new QLabel(Bevel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(9, 9, 32, 32);
    if (!icon.isNull())
        Image1->setPixmap(icon.pixmap(32, 32));

    labelName = newHeadingLabel(this, QStringLiteral("labelName"),
                                AppInfo::ApplicationTitle + QLatin1Char(' '), 16);
    labelSystems = newHeadingLabel(this, QStringLiteral("labelSystems"),
                                   QStringLiteral("Windows 95/98/2000/NT/ME/XP"), 36);
    labelRights = newHeadingLabel(this, QStringLiteral("labelRights"),
                                  QStringLiteral("\u00A9 2001-2004 Vellumnote Authors"), 56);
    labelWeb = newHeadingLabel(this, QStringLiteral("labelWeb"),
                               QStringLiteral("www.vellumnote.example"), 76);
    labelEmail = newHeadingLabel(
        this, QStringLiteral("labelEmail"),
        QStringLiteral("author@vellumnote.example\nsuggestions@vellumnote.example"), 96);

    groupMoreInformation = new QGroupBox(QStringLiteral("More Information"), this);
    groupMoreInformation->setObjectName(QStringLiteral("groupMoreInformation"));
    groupMoreInformation->setGeometry(24, 160, 305, 169);
    // Positions count from the group box. This paragraph ends at 20 + 80 = 100 and the next runs
    // from 104 to 160, inside the box's height of 169.
    labelTerms = newParagraph(
        groupMoreInformation, QStringLiteral("labelTerms"),
        QStringLiteral("Vellumnote is free. You may copy it and give it to anyone, free of "
                       "charge, as long as it is passed on whole and unchanged. It may not be "
                       "sold. If you pass it on, a short e-mail to the author is welcome, "
                       "though never required."),
        QRect(12, 20, 281, 80));
    labelThanks = newParagraph(
        groupMoreInformation, QStringLiteral("labelThanks"),
        QStringLiteral("Many thanks to everyone who tried the early versions, reported bugs "
                       "and wrote in with ideas: much of this version began in those letters."),
        QRect(12, 104, 281, 56));

    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // Centred: 139 + 75 + 139 is the dialog's width of 353.
    BitBtn1->setGeometry(139, 352, 75, 25);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmAbout::execute()
{
    // The result is dropped, because OK and the close box mean the same here.
    exec();
}
