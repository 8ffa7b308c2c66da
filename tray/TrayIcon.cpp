#include "TrayIcon.h"

#include "ImageList.h"

#include <QMenu>

bool TTrayIcon::FAppVisible = true;

TTrayIcon::TTrayIcon(QObject *owner, TrayShell &shell) : QObject(owner), FShell(shell)
{
    FAppVisible = true;
    // The handler goes through the virtual WndProc, so a derived icon sees
    // every callback.
    FIconData.window =
        FShell.createMessageWindow([this](TrayMessage &message) { WndProc(message); });
    FIconData.size = NotifyIconData::RecordSize;
    FIconData.id = IconId;
    FOldShell = FShell.systemMajorVersion() < FirstShellVersion;
}

TTrayIcon::~TTrayIcon()
{
    if (RemoveOnDelete)
        SetVisible(false);
    FImageList = nullptr;
    FPopupMenu = nullptr;
    FShell.destroyMessageWindow(FIconData.window);
}

bool TTrayIcon::LoadInternalIcon()
{
    if (FIconSource == srcIcon) {
        if (FIcon.isNull())
            return false;
        FInternalIcon = FIcon;
        return true;
    }
    if (!FImageList || FImageList->Count() == 0)
        return false;
    FImageList->GetIcon(FImageListIndex, FInternalIcon);
    return true;
}

void TTrayIcon::SendIcon(TrayShell::NotifyCommand command)
{
    if (FOldShell)
        return;
    if (!LoadInternalIcon())
        return;
    FIconData.icon = FInternalIcon;
    FIconData.flags =
        NotifyIconData::FlagMessage | NotifyIconData::FlagIcon | NotifyIconData::FlagTip;
    FIconData.tip = FShowHint ? FitTip(FHint) : QString();
    FIconData.callbackMessage = CallbackMessage;
    FShell.notifyIcon(command, FIconData);
}

void TTrayIcon::InsertIcon()
{
    SendIcon(TrayShell::Add);
}

void TTrayIcon::ModifyIcon()
{
    SendIcon(TrayShell::Modify);
}

void TTrayIcon::RemoveIcon()
{
    if (!FOldShell)
        FShell.notifyIcon(TrayShell::Delete, FIconData);
}

QString TTrayIcon::FitTip(const QString &hint)
{
    if (hint.size() <= NotifyIconData::MaxTipLength)
        return hint;
    static const QChar ellipsis(0x2026);
    qsizetype keep = NotifyIconData::MaxTipLength - 1;
    // Never keep the first half of a surrogate pair without its second half.
    if (hint.at(keep - 1).isHighSurrogate())
        --keep;
    return hint.left(keep) + ellipsis;
}

void TTrayIcon::SetVisible(bool value)
{
    if (value == FVisible)
        return;
    FVisible = value;
    if (FVisible)
        InsertIcon();
    else
        RemoveIcon();
}

void TTrayIcon::SetHintString(const QString &value)
{
    FHint = value;
    // Sent even when the text is the same: callers use it to refresh the tip.
    if (FVisible)
        ModifyIcon();
}

void TTrayIcon::SetShowHint(bool value)
{
    if (value == FShowHint)
        return;
    FShowHint = value;
    if (FVisible)
        ModifyIcon();
}

void TTrayIcon::SetIconSource(TIconSource value)
{
    if (value == FIconSource)
        return;
    FIconSource = value;
    if (FVisible)
        ModifyIcon();
}

void TTrayIcon::SetIcon(const QIcon &value)
{
    const bool wasEmpty = FIcon.isNull();
    FIcon = value;
    if (FIconSource == srcIcon && FVisible) {
        // A first picture means nothing is in the notification area yet.
        if (wasEmpty)
            InsertIcon();
        else
            ModifyIcon();
    }
}

void TTrayIcon::SetImageList(TImageList *value)
{
    TImageList *const oldList = FImageList;
    FImageList = value;
    if (FIconSource == srcIcon)
        return;
    if (!FImageList) {
        if (FVisible)
            SetVisible(false);
        FImageListIndex = 0;
        return;
    }
    WatchForRemoval(FImageList);
    // An empty list leaves the index at 0 rather than at -1; nothing is shown
    // from it anyway.
    if (FImageListIndex >= FImageList->Count() && FImageListIndex != 0)
        FImageListIndex = qMax(FImageList->Count() - 1, 0);
    if (FVisible) {
        if (!oldList)
            InsertIcon();
        else
            ModifyIcon();
    }
}

void TTrayIcon::SetImageListIndex(int value)
{
    if (!FImageList)
        return;
    if (value >= FImageList->Count())
        value = FImageList->Count() - 1;
    if (value < 0)
        value = 0;
    if (value == FImageListIndex)
        return;
    FImageListIndex = value;
    if (FVisible && FIconSource == srcImageList)
        ModifyIcon();
}

void TTrayIcon::SetPopupMenu(QMenu *value)
{
    FPopupMenu = value;
    if (FPopupMenu)
        WatchForRemoval(FPopupMenu);
}

void TTrayIcon::WatchForRemoval(QObject *component)
{
    connect(component, &QObject::destroyed, this, &TTrayIcon::ComponentDestroyed,
            Qt::UniqueConnection);
}

void TTrayIcon::ComponentDestroyed(QObject *component)
{
    Notification(component, opRemove);
}

void TTrayIcon::Notification(QObject *component, TOperation operation)
{
    if (operation != opRemove || !component)
        return;
    // The component is half destroyed here: compare addresses, touch nothing.
    if (component == static_cast<QObject *>(FImageList))
        SetImageList(nullptr);
    if (component == static_cast<QObject *>(FPopupMenu))
        FPopupMenu = nullptr;
}

void TTrayIcon::SetAppVisible(bool value)
{
    FAppVisible = value;
    if (FShell.mainFormWindowExists())
        FShell.setMainFormVisible(value);
    else
        FShell.setShowMainForm(value);
    FShell.showApplicationWindow(value ? TrayShell::Show : TrayShell::Hide);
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
    if (FVisible)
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

void TTrayIcon::WndProc(TrayMessage &message)
{
    if (message.msg == CallbackMessage) {
        message.result = 1;
        // A handler may destroy the icon; nothing of it is touched after that.
        const QPointer<TTrayIcon> alive(this);
        switch (message.lParam) {
        case TrayMessages::MouseMove:
            emit OnMouseMove(this);
            break;
        case TrayMessages::LeftButtonDown:
            emit OnLeftBtnDown(this);
            break;
        case TrayMessages::LeftButtonUp:
            emit OnLeftBtnUp(this);
            break;
        case TrayMessages::LeftButtonDoubleClick:
            emit OnLeftBtnDblClick(this);
            break;
        case TrayMessages::RightButtonDown:
            emit OnRightBtnDown(this);
            break;
        case TrayMessages::RightButtonUp:
            emit OnRightBtnUp(this);
            if (alive && AutoPopup && FPopupMenu) {
                const QPoint at = FShell.cursorPos();
                // The menu must belong to the foreground window to close when
                // the user clicks elsewhere; the null message lets it finish.
                FShell.setForegroundWindow(FIconData.window);
                FShell.popupMenu(FPopupMenu, at);
                FShell.postMessage(FIconData.window, TrayMessage{TrayMessages::Null, 0, 0, 0});
            }
            break;
        case TrayMessages::RightButtonDoubleClick:
            emit OnRightBtnDblClick(this);
            break;
        default:
            break;
        }
        if (!alive)
            return;
    }
    if (message.result != 1)
        message.result = FShell.defWindowProc(FIconData.window, message);
}
