// The colour swatch's border at the scale factors desktops use. Qt takes the
// scale factor once per process, so each factor is shown by a process of its
// own: this executable run again with QT_SCALE_FACTOR set.

#include "shared/ColorSwatch.h"
#include "support/TestSupport.h"

#include <QPixmap>
#include <QProcess>

#include <cmath>
#include <cstdio>

namespace {

const char ChildSwitch[] = "--swatch-child";
const QColor Background(128, 128, 128);

// The colours met along one line of pixels, each run of equal pixels once:
// "-" the background, "#" black, "o" white, "?" anything else.
QString runsAlong(const QImage &image, QPoint from, QPoint step, int count)
{
    QString runs;
    for (int i = 0; i < count; ++i, from += step) {
        const QColor pixel = image.pixelColor(from);
        const QChar kind = pixel == Background  ? '-'
                           : pixel == Qt::black ? '#'
                           : pixel == Qt::white ? 'o'
                                                : '?';
        if (!runs.endsWith(kind))
            runs += kind;
    }
    return runs;
}

// Shows white swatches a few pixels apart, so that at a fractional scale
// factor they start at every fraction of a screen pixel, as the toolbar's do,
// and says for each whether its border shows on all four sides.
int runSwatchChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget toolbar;
    toolbar.setAutoFillBackground(true);
    QPalette palette = toolbar.palette();
    palette.setColor(QPalette::Window, Background);
    toolbar.setPalette(palette);
    toolbar.resize(200, 60);
    QList<ColorSwatch *> swatches;
    for (int offset = 0; offset < 4; ++offset) {
        auto *swatch = new ColorSwatch(&toolbar);
        swatch->setColorValue(0xFFFFFF);
        swatch->move(10 + offset * 40 + offset, 10 + offset);
        swatches << swatch;
    }
    const QPixmap grabbed = toolbar.grab();
    const QImage image = grabbed.toImage();
    const qreal ratio = grabbed.devicePixelRatio();
    for (const ColorSwatch *swatch : std::as_const(swatches)) {
        const QRect place = swatch->geometry();
        // From a device pixel before the swatch to one after it, through its
        // middle, across and down.
        const int left = int(std::floor(place.x() * ratio)) - 2;
        const int top = int(std::floor(place.y() * ratio)) - 2;
        const int across = int(std::ceil(place.width() * ratio)) + 4;
        const int down = int(std::ceil(place.height() * ratio)) + 4;
        const QPoint middle = (QPointF(place.center()) * ratio).toPoint();
        const QString row = runsAlong(image, QPoint(left, middle.y()), QPoint(1, 0), across);
        const QString column = runsAlong(image, QPoint(middle.x(), top), QPoint(0, 1), down);
        std::printf("%d,%d %s %s\n", place.x(), place.y(), qPrintable(row), qPrintable(column));
    }
    return 0;
}

} // namespace

class ColorSwatchTest : public QObject
{
    Q_OBJECT

private slots:
    void borderAtEveryScaleFactor_data();
    void borderAtEveryScaleFactor();
};

void ColorSwatchTest::borderAtEveryScaleFactor_data()
{
    QTest::addColumn<QString>("factor");
    for (const char *factor : {"1", "1.25", "1.5", "1.75", "2"})
        QTest::newRow(factor) << QString::fromLatin1(factor);
}

void ColorSwatchTest::borderAtEveryScaleFactor()
{
    QFETCH(QString, factor);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), factor);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(ChildSwitch)});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);
    const QStringList lines =
        QString::fromUtf8(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    for (const QString &line : lines) {
        // Across and down: the toolbar, the black border, the white fill,
        // the border again, the toolbar.
        const QStringList parts = line.split(' ');
        QVERIFY2(parts.value(1) == QLatin1String("-#o#-") &&
                     parts.value(2) == QLatin1String("-#o#-"),
                 qPrintable(QStringLiteral("swatch at %1: across %2, down %3")
                                .arg(parts.value(0), parts.value(1), parts.value(2))));
    }
}

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], ChildSwitch) == 0)
        return runSwatchChild(argc, argv);
    vntest::environment();
    QApplication app(argc, argv);
    ColorSwatchTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_colorswatch.moc"
