#include "DialogPlacement.h"

#include <QFont>
#include <QWidget>

QPoint CenterOverMainForm(const QRect &mainFrame, const QSize &dialogFrameSize)
{
    // C++ integer division rounds toward zero.
    const int left = mainFrame.left() + mainFrame.width() / 2 - dialogFrameSize.width() / 2;
    const int top = mainFrame.top() + mainFrame.height() / 2 - dialogFrameSize.height() / 2;
    return QPoint(left, top);
}

void CenterOverMainForm(QWidget *dialog, QWidget *mainWindow)
{
    const QRect mainFrame = mainWindow->frameGeometry();
    QSize dialogFrame = dialog->frameGeometry().size();
    if (!dialog->testAttribute(Qt::WA_WState_Created)) {
        // A dialog that has never been on screen has no frame yet (and Qt
        // reports its frame a pixel short of its size); the main window's
        // frame is the best guess of the one it will get, so the first
        // opening lands where every later one does.
        dialogFrame = dialog->size() + (mainFrame.size() - mainWindow->geometry().size());
    }
    // A window's position is that of its frame.
    dialog->move(CenterOverMainForm(mainFrame, dialogFrame));
}

void useDialogFont(QWidget *dialog)
{
    QFont font = dialog->font();
    font.setPixelSize(11);
    dialog->setFont(font);
}
