#pragma once

#include <QDialog>

class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;

// The About box (Help menu, toolbar Help menu): name, version, supported
// systems and credits. Static and modal, created once, when first used; closing it
// changes nothing.
class TfrmAbout : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmAbout(QWidget *parent = nullptr);

    // Shows the dialog modally until OK or the close box.
    void execute();

    // --- Controls ---
    QFrame *Bevel1;
    QLabel *Image1;
    QLabel *labelName;
    QLabel *labelSystems;
    QLabel *labelRights;
    QLabel *labelWeb;
    QLabel *labelEmail;
    QGroupBox *groupMoreInformation;
    QLabel *labelTerms;
    QLabel *labelThanks;
    QPushButton *BitBtn1;
};
