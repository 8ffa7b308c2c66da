#pragma once

#include "FakeUiServices.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>

#include <memory>

class InstanceLock;
class QAction;
class QMenu;
class QObject;
class TfrmMain;

namespace vntest {

// The main window as the program shows it at start-up, with no settings file
// and every dialog answered by a scripted fake.
void startMainWindow(std::unique_ptr<FakeUiServices> &ui, std::unique_ptr<TfrmMain> &window);
// The first running copy, as the program starts it: holds the instance lock,
// shows its window and listens for the open requests of second copies.
void startFirstCopy(std::unique_ptr<FakeUiServices> &ui, std::unique_ptr<InstanceLock> &lock,
                    std::unique_ptr<TfrmMain> &window);
// Closes the window; every dialog it asked for must have had an answer.
void finishMainWindow(std::unique_ptr<FakeUiServices> &ui, std::unique_ptr<TfrmMain> &window);

// The window's one action or menu of that object name, as its menus are
// found by name from outside; ends the test run when there is none or more
// than one.
QAction *actionNamed(const QObject &window, const char *name);
QMenu *menuNamed(const QObject &window, const char *name);
// The same for a widget of the window (a toolbar button, a colour swatch, the
// toolbar itself): the only child of type T with that object name.
template <typename T = QWidget> T *widgetNamed(const QObject &window, const char *name)
{
    const QList<T *> found = window.findChildren<T *>(QLatin1String(name));
    if (found.size() != 1)
        qFatal("%lld widgets named \"%s\" in the main window, not one", qlonglong(found.size()),
               name);
    return found.first();
}
// The text of status panel `panel` (0 to 3, object names statusPanel0 to
// statusPanel3).
QString statusPanelText(const QObject &window, int panel);

} // namespace vntest
