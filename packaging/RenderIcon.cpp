// Draws the program's SVG icon as a square PNG of one size, for the icon
// theme's bitmap folders (share/icons/hicolor/<size>x<size>/apps), which
// desktops use where they do not scale SVG themselves. The output depends on
// the SVG and the size alone: no time stamp or other text is written.
//
//   RenderIcon <icon.svg> <size> <icon.png>

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: RenderIcon <icon.svg> <size> <icon.png>\n");
        return 2;
    }
    bool sizeValid = false;
    const int size = QString::fromLocal8Bit(argv[2]).toInt(&sizeValid);
    if (!sizeValid || size < 1 || size > 1024) {
        std::fprintf(stderr, "RenderIcon: %s is not a size from 1 to 1024\n", argv[2]);
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "RenderIcon: cannot read the SVG image %s\n", argv[1]);
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, size, size));
    }
    if (!image.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "RenderIcon: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
