/*
 * Proves that the two tray pictures are compiled in as square SVG resources and sit in a
 * TImageList at the index each data row names. For each row the test fills a list through
 * ProgramPictures::addTo, takes the icon at that index and compares its pixels with a direct
 * rendering of the same resource, then with one of the other resource. A path that does not exist
 * must give a null result.
 */
#include "support/TestSupport.h"
#include "tray/ImageList.h"
#include "tray/ProgramPictures.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace {

QImage render(const QString &resource, int size)
{
    // QImage counts images of different formats as unequal, so trayPictures converts the icon's
    // image to this same format before comparing.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without this the comparison would depend on leftover
    // memory wherever the SVG paints nothing.
    image.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

// Share of pixels that are drawn at all.
double coverage(const QImage &image)
{
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0)
                ++drawn;
        }
    }
    return double(drawn) / (image.width() * image.height());
}

} // namespace

class TestProgramPictures : public QObject
{
    Q_OBJECT

private slots:
    void trayPictures_data();
    void trayPictures();
    void missingPicture();
};

void TestProgramPictures::trayPictures_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QString>("otherResource");
    QTest::addColumn<int>("index");

    QTest::newRow("program icon") << ":/vellumnote.svg"
                                  << ":/padlock.svg" << int(ProgramPictures::Program);
    QTest::newRow("padlock") << ":/padlock.svg"
                             << ":/vellumnote.svg" << int(ProgramPictures::Padlock);
}

void TestProgramPictures::trayPictures()
{
    QFETCH(QString, resource);
    QFETCH(QString, otherResource);
    QFETCH(int, index);

    QSvgRenderer renderer(resource);
    QVERIFY2(renderer.isValid(), "the picture is not compiled in or is no valid SVG");
    QCOMPARE(renderer.viewBoxF().width(), renderer.viewBoxF().height());

    TImageList list;
    ProgramPictures::addTo(list);
    QCOMPARE(list.count(), 2);
    const QIcon icon = list.icon(index);
    QVERIFY(!icon.isNull());

    for (const int size : {16, 48}) {
        const QImage shown =
            icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(shown.size(), QSize(size, size));
        // A real drawing: plenty drawn, yet not a filled square.
        const double drawn = coverage(shown);
        // At size 16 there are 256 pixels, so 77 to 243 drawn ones pass; an empty or fully painted
        // image fails.
        QVERIFY2(drawn > 0.3 && drawn < 0.95, qPrintable(QString::number(drawn)));
        // The list holds this picture at this place, not the other one.
        QCOMPARE(shown, render(resource, size));
        QVERIFY(shown != render(otherResource, size));
    }
}

void TestProgramPictures::missingPicture()
{
    QVERIFY(ProgramPictures::load(QStringLiteral(":/no-such-picture.svg")).isNull());
}

VN_TEST_MAIN(TestProgramPictures)
#include "tst_programpictures.moc"
