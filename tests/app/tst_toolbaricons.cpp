// The toolbar's pictures as the main window shows them: every button has one
// of its own, at the normal and the doubled scale.

#include "app/Mainform2.h"
#include "app/ToolbarIcons.h"
#include "support/MainWindowFixture.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QToolButton>

namespace {

// Renders the icon at 16 by 16 logical pixels, so scale 2.0 asks for up to 32 by 32 device pixels.
// The fixed ARGB32 format makes the raw bytes of two icons comparable.
QImage picture(const QIcon &icon, qreal scale)
{
    return icon.pixmap(QSize(16, 16), scale).toImage().convertToFormat(QImage::Format_ARGB32);
}

bool drawsSomething(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0)
                return true;
        }
    }
    // A null or empty image ends here too, because the loops have nothing to visit.
    return false;
}

} // namespace

class ToolbarIconsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<vntest::FakeUiServices> ui;
    std::unique_ptr<TfrmMain> window;

private slots:
    void init() { vntest::startMainWindow(ui, window); }
    void cleanup() { vntest::finishMainWindow(ui, window); }

    void everyButtonShowsAPictureOfItsOwn()
    {
        const QList<QToolButton *> buttons =
            window->findChildren<QToolButton *>(QRegularExpression(QStringLiteral("^btn")));
        // The fixed count keeps the loops below from passing on an empty or shortened list.
        QCOMPARE(buttons.size(), 15);
        for (const qreal scale : {1.0, 2.0}) {
            // A new map for each scale, so pictures are compared only with others of the same
            // scale.
            QHash<QByteArray, QString> seen;
            for (const QToolButton *button : buttons) {
                const QImage image = picture(button->icon(), scale);
                QVERIFY2(drawsSomething(image), qPrintable(button->objectName()));
                // This constructor copies the pixels, so the key stays valid after the image is
                // gone. ARGB32 takes four bytes a pixel, which leaves no row padding to disturb
                // the comparison.
                const QByteArray bits(reinterpret_cast<const char *>(image.constBits()),
                                      image.sizeInBytes());
                QVERIFY2(!seen.contains(bits),
                         qPrintable(button->objectName() + " looks like " + seen.value(bits)));
                seen.insert(bits, button->objectName());
            }
        }
    }

    void unknownNameDrawsNothing()
    {
        QVERIFY(!drawsSomething(picture(toolbarIcon(QStringLiteral("no such glyph")), 1.0)));
    }
};

VN_TEST_MAIN(ToolbarIconsTest)
#include "tst_toolbaricons.moc"
