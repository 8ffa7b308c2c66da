/*
 * Keeps icons in the order they were added, so an index from add stays valid until clear empties
 * the list.
 */
#include "ImageList.h"

TImageList::TImageList(QObject *owner, int width, int height)
    : QObject(owner), m_width(width), m_height(height)
{
}

int TImageList::add(const QIcon &icon)
{
    m_images.append(icon);
    return count() - 1;
}

void TImageList::clear()
{
    m_images.clear();
}

QIcon TImageList::icon(int index) const
{
    return index >= 0 && index < count() ? m_images.at(index) : QIcon();
}
