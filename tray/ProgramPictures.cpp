#include "ProgramPictures.h"

#include "ImageList.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace ProgramPictures {

QIcon Load(const QString &resource)
{
    QSvgRenderer renderer(resource);
    if (!renderer.isValid())
        return {};
    // Rendered at each size a panel or title bar asks for, so no size is a
    // blurred scaling of another.
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

QIcon ProgramIcon()
{
    return Load(QStringLiteral(":/vellumnote.svg"));
}

QIcon PadlockIcon()
{
    return Load(QStringLiteral(":/padlock.svg"));
}

void AddTo(TImageList &list)
{
    list.Add(ProgramIcon());
    list.Add(PadlockIcon());
}

} // namespace ProgramPictures
