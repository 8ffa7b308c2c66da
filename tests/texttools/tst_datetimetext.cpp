#include "support/TestSupport.h"
#include "texttools/DateTimeText.h"

#include <QTimeZone>

Q_DECLARE_METATYPE(DateTimeStyle)

class TestDateTimeText : public QObject
{
    Q_OBJECT

private slots:
    void styles_data();
    void styles();
    void secondsAndZoneInEveryLocale();
};

namespace {

// 14:05:37 on a fixed offset, so the zone name is the same on every machine;
// 37 is a number that neither the hour nor the minute nor the date holds.
QDateTime fixedMoment()
{
    return QDateTime(QDate(2026, 3, 9), QTime(14, 5, 37), QTimeZone(3600));
}

// What the locale writes for the moment with its own format of that kind.
QString localeDate(const QLocale &locale, QLocale::FormatType type)
{
    return locale.toString(fixedMoment().date(), locale.dateFormat(type));
}

QString localeTime(const QLocale &locale, QLocale::FormatType type)
{
    return locale.toString(fixedMoment(), locale.timeFormat(type));
}

// The locale's long time with its time-zone name taken out of the text.
QString localeLongTimeWithoutZone(const QLocale &locale)
{
    QString text = localeTime(locale, QLocale::LongFormat);
    const QString zone = locale.toString(fixedMoment(), QStringLiteral("t"));
    if (!zone.isEmpty())
        text.remove(zone);
    return text.simplified();
}

} // namespace

void TestDateTimeText::styles_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<DateTimeStyle>("style");
    QTest::addColumn<QString>("expected");

    const QList<QPair<const char *, QLocale>> locales{
        {"en_US", QLocale(QLocale::English, QLocale::UnitedStates)},
        {"de_DE", QLocale(QLocale::German, QLocale::Germany)},
    };
    for (const auto &[name, locale] : locales) {
        // These two locales write no seconds in their short time; the short
        // style must then be exactly the locale's own.
        QVERIFY(!locale.timeFormat(QLocale::ShortFormat).contains(u's'));
        const QString shortDate = localeDate(locale, QLocale::ShortFormat);
        const QString longDate = localeDate(locale, QLocale::LongFormat);
        const QString shortTime = localeTime(locale, QLocale::ShortFormat);
        const QString longTime = localeLongTimeWithoutZone(locale);
        QTest::addRow("%s short date", name) << locale << DateTimeStyle::ShortDate << shortDate;
        QTest::addRow("%s long date", name) << locale << DateTimeStyle::LongDate << longDate;
        QTest::addRow("%s short time", name) << locale << DateTimeStyle::ShortTime << shortTime;
        QTest::addRow("%s long time", name) << locale << DateTimeStyle::LongTime << longTime;
        QTest::addRow("%s short date and time", name)
            << locale << DateTimeStyle::ShortDateAndTime << shortDate + u' ' + shortTime;
        QTest::addRow("%s long date and time", name)
            << locale << DateTimeStyle::LongDateAndTime << longDate + u' ' + longTime;
    }
}

void TestDateTimeText::styles()
{
    QFETCH(QLocale, locale);
    QFETCH(DateTimeStyle, style);
    QFETCH(QString, expected);
    QCOMPARE(dateTimeText(style, fixedMoment(), locale), expected);
}

// Short time never shows seconds, long time always does, and neither names a
// time zone, whatever the locale's own formats hold.
void TestDateTimeText::secondsAndZoneInEveryLocale()
{
    const QDateTime moment = fixedMoment();
    const QList<QLocale> locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    QVERIFY(locales.size() > 100);
    for (const QLocale &locale : locales) {
        const QString seconds = locale.toString(37);
        const QString zone = locale.toString(moment, QStringLiteral("t"));
        const QString shortTime = dateTimeText(DateTimeStyle::ShortTime, moment, locale);
        const QString longTime = dateTimeText(DateTimeStyle::LongTime, moment, locale);
        const QByteArray where =
            locale.name().toUtf8() + ": " + shortTime.toUtf8() + " / " + longTime.toUtf8();
        QVERIFY2(!shortTime.contains(seconds), where.constData());
        QVERIFY2(longTime.contains(seconds), where.constData());
        QVERIFY2(!zone.isEmpty() && !longTime.contains(zone), where.constData());
        QVERIFY2(longTime == longTime.trimmed(), where.constData());
    }
}

VN_TEST_MAIN(TestDateTimeText)
#include "tst_datetimetext.moc"
