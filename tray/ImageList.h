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

    int width() const { return m_width; }
    int height() const { return m_height; }
    int count() const { return int(m_images.size()); }

    // Appends a picture and gives its index.
    int add(const QIcon &icon);
    void clear();
    // Picture `index`; an index outside the list gives an empty icon.
    QIcon icon(int index) const;

private:
    int m_width;
    int m_height;
    QList<QIcon> m_images;
};
