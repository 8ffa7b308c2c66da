#pragma once

#include <QIcon>
#include <QList>
#include <QObject>

// A numbered list of pictures of one size, shared by whoever references it
// (the tray icon takes its picture from here). Removal is announced through
// QObject::destroyed, which is how the tray icon forgets a list that goes away.
class TImageList : public QObject
{
    Q_OBJECT

public:
    explicit TImageList(QObject *owner = nullptr, int width = 32, int height = 32);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Count() const { return int(m_images.size()); }

    // Appends a picture and gives its index.
    int Add(const QIcon &icon);
    void Clear();
    // Copies picture `index` into `icon`; an index outside the list gives an
    // empty icon.
    void GetIcon(int index, QIcon &icon) const;

private:
    int m_width;
    int m_height;
    QList<QIcon> m_images;
};
