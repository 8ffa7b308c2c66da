#include "ImageList.h"

TImageList::TImageList(QObject *owner, int width, int height)
    : QObject(owner), m_width(width), m_height(height)
{
}

int TImageList::Add(const QIcon &icon)
{
    m_images.append(icon);
    return Count() - 1;
}

void TImageList::Clear()
{
    m_images.clear();
}

void TImageList::GetIcon(int index, QIcon &icon) const
{
    icon = index >= 0 && index < Count() ? m_images.at(index) : QIcon();
}
