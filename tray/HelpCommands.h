#pragma once

#include "shared/BuiltOnFirstUse.h"

#include <QObject>

class MainWindowLink;
class QAction;
class QMenu;
class QMenuBar;
class TfrmAbout;
class TfrmReadMe;

// The Help menu, its twin behind the toolbar's Help button, and F1.
class HelpCommands : public QObject
{
    Q_OBJECT

public:
    // Adds the Help menu to `menuBar` and builds the button's popup.
    HelpCommands(MainWindowLink &main, QMenuBar *menuBar);

    // How the two dialogs are made: each is created once, when first used,
    // and only shown and hidden later.
    void createDialogs();

    void helpReadMeClick();
    void helpAboutClick();

    QMenu *help = nullptr;
    QAction *helpReadMe = nullptr;
    QAction *helpAbout = nullptr;
    QMenu *PopupMenuHelp = nullptr;
    QAction *ReadMe1 = nullptr;
    QAction *About1 = nullptr;
    BuiltOnFirstUse<TfrmAbout> frmAbout;
    BuiltOnFirstUse<TfrmReadMe> frmReadMe;

private:
    MainWindowLink &m_main;
};
