#include "TrayIcon.h"

#include "ImageList.h"
#include "QtTrayDesktop.h"

#include <QMenu>
#include <QWidget>

bool TTrayIcon::FAppVisible = true;

namespace {

TrayDesktop *g_installedDesktop = nullptr;

} // namespace

void TTrayIcon::installDesktop(TrayDesktop *desktop)
{
    g_installedDesktop = desktop;
}

TTrayIcon::TTrayIcon(QObject *owner, TrayDesktop *desktop)
    : QObject(owner), m_desktop(desktop ? desktop : g_installedDesktop)
{
    FAppVisible = true;
    // A desktop of its own goes with the icon.
    if (!m_desktop)
        m_desktop = new QtTrayDesktop(this);
    connect(m_desktop, &TrayDesktop::activated, this, &TTrayIcon::handleActivation);
}

TTrayIcon::~TTrayIcon()
{
    if (RemoveOnDelete)
        SetVisible(false);
}

bool TTrayIcon::LoadInternalIcon()
{
    if (m_iconSource == srcIcon) {
        if (m_icon.isNull())
            return false;
        m_internalIcon = m_icon;
        return true;
    }
    if (!m_imageList || m_imageList->count() == 0)
        return false;
    m_internalIcon = m_imageList->icon(m_imageListIndex);
    return true;
}

void TTrayIcon::showCurrentPicture()
{
    if (!LoadInternalIcon())
        return;
    m_desktop->showIcon(m_internalIcon, m_showHint ? m_hint : QString());
}

// The desktop shows or updates the icon with the same call; the two stay
// apart for the setters that decide between them.
void TTrayIcon::InsertIcon()
{
    showCurrentPicture();
}

void TTrayIcon::ModifyIcon()
{
    showCurrentPicture();
}

void TTrayIcon::RemoveIcon()
{
    m_desktop->hideIcon();
}

void TTrayIcon::SetVisible(bool value)
{
    if (value == m_visible)
        return;
    m_visible = value;
    if (m_visible)
        InsertIcon();
    else
        RemoveIcon();
}

void TTrayIcon::SetHintString(const QString &value)
{
    m_hint = value;
    // Shown even when the text is the same: callers use it to refresh the tip.
    if (m_visible)
        ModifyIcon();
}

void TTrayIcon::SetShowHint(bool value)
{
    if (value == m_showHint)
        return;
    m_showHint = value;
    if (m_visible)
        ModifyIcon();
}

void TTrayIcon::SetIconSource(TIconSource value)
{
    if (value == m_iconSource)
        return;
    m_iconSource = value;
    if (m_visible)
        ModifyIcon();
}

void TTrayIcon::SetIcon(const QIcon &value)
{
    const bool wasEmpty = m_icon.isNull();
    m_icon = value;
    if (m_iconSource == srcIcon && m_visible) {
        // A first picture means nothing is in the notification area yet.
        if (wasEmpty)
            InsertIcon();
        else
            ModifyIcon();
    }
}

void TTrayIcon::SetImageList(TImageList *value)
{
    TImageList *const oldList = m_imageList;
    m_imageList = value;
    if (m_iconSource == srcIcon)
        return;
    if (!m_imageList) {
        if (m_visible)
            SetVisible(false);
        m_imageListIndex = 0;
        return;
    }
    watchForRemoval(m_imageList);
    // An empty list leaves the index at 0 rather than at -1; nothing is shown
    // from it anyway.
    if (m_imageListIndex >= m_imageList->count() && m_imageListIndex != 0)
        m_imageListIndex = qMax(m_imageList->count() - 1, 0);
    if (m_visible) {
        if (!oldList)
            InsertIcon();
        else
            ModifyIcon();
    }
}

void TTrayIcon::SetImageListIndex(int value)
{
    if (!m_imageList)
        return;
    if (value >= m_imageList->count())
        value = m_imageList->count() - 1;
    if (value < 0)
        value = 0;
    if (value == m_imageListIndex)
        return;
    m_imageListIndex = value;
    if (m_visible && m_iconSource == srcImageList)
        ModifyIcon();
}

void TTrayIcon::SetPopupMenu(QMenu *value)
{
    m_popupMenu = value;
    if (m_popupMenu)
        watchForRemoval(m_popupMenu);
    m_desktop->setItemMenu(m_popupMenu);
}

void TTrayIcon::watchForRemoval(QObject *component)
{
    connect(component, &QObject::destroyed, this, &TTrayIcon::componentDestroyed,
            Qt::UniqueConnection);
}

void TTrayIcon::componentDestroyed(QObject *component)
{
    Notification(component, opRemove);
}

void TTrayIcon::Notification(QObject *component, TOperation operation)
{
    if (operation != opRemove || !component)
        return;
    // The component is half destroyed here: compare addresses, touch nothing.
    if (component == static_cast<QObject *>(m_imageList))
        SetImageList(nullptr);
    if (component == static_cast<QObject *>(m_popupMenu))
        m_popupMenu = nullptr;
}

void TTrayIcon::setMainWindow(QWidget *window)
{
    m_mainWindow = window;
}

void TTrayIcon::SetAppVisible(bool value)
{
    FAppVisible = value;
    // Before the main window was first shown it is left alone: the program
    // shows it when its start-up is done.
    if (!m_mainWindow || !m_mainWindow->testAttribute(Qt::WA_WState_Created))
        return;
    m_mainWindow->setVisible(value);
    if (value) {
        // Back from the notification area, the window comes to the front as
        // a newly shown window does.
        m_mainWindow->raise();
        m_mainWindow->activateWindow();
    }
}

void TTrayIcon::Show()
{
    SetVisible(true);
}

void TTrayIcon::Hide()
{
    SetVisible(false);
}

void TTrayIcon::Refresh()
{
    if (m_visible)
        ModifyIcon();
}

void TTrayIcon::HideApplication()
{
    SetAppVisible(false);
}

void TTrayIcon::ShowApplication()
{
    SetAppVisible(true);
}

bool TTrayIcon::isSystemTrayAvailable() const
{
    return m_desktop->isSystemTrayAvailable();
}

QRect TTrayIcon::iconGeometry() const
{
    return m_desktop->iconGeometry();
}

bool TTrayIcon::isStatusNotifierItem() const
{
    return m_desktop->isStatusNotifierHost();
}

bool TTrayIcon::reportsMinimizedWindows() const
{
    return m_desktop->reportsMinimizedWindows();
}

void TTrayIcon::handleActivation(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger: {
        const QPointer<TTrayIcon> alive(this);
        emit OnLeftBtnDown(this);
        if (alive)
            emit OnLeftBtnUp(this);
        break;
    }
    case QSystemTrayIcon::DoubleClick:
        emit OnLeftBtnDblClick(this);
        break;
    case QSystemTrayIcon::Context: {
        // A handler may destroy the icon; nothing of it is touched after that.
        const QPointer<TTrayIcon> alive(this);
        emit OnRightBtnDown(this);
        if (alive)
            emit OnRightBtnUp(this);
        if (alive && AutoPopup && m_popupMenu)
            m_desktop->popUpMenu(m_popupMenu);
        break;
    }
    default:
        // A middle click, or a reason the desktop does not name: no button
        // event stands for it.
        break;
    }
}
