/*
 * Tests Transform's conversions of numbers, durations, sizes, dates, pixmaps and Unicode text to
 * and from strings, with the expected results fixed in data rows. cleanup resets the default
 * locale to US English after every test function, because several rows switch it. A plural
 * translator installed for the whole case supplies the singular and plural forms of unit names.
 */
#include "base/transform.h"

#include <QImage>
#include <QTranslator>
#include <QtTest>

using Base::Transform;

namespace {

// Plural catalogue for the context Transform must use: "(s)" becomes "" for one, "s" else.
class PluralTranslator : public QTranslator
{
public:
    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        // Returning a null string for any other context, for a disambiguation or for a missing
        // count leaves the text to the next translator or to the source text, because
        // QCoreApplication::translate skips null answers.
        if (qstrcmp(context, "QCoreApplication") != 0 || disambiguation || n < 0)
            return QString();
        return QString::fromLatin1(sourceText).replace("(s)", n == 1 ? "" : "s");
    }
    bool isEmpty() const override { return false; }
};

// 2^30 bytes; the sizes below step by 1024.
constexpr qulonglong kGB = 1024ull * 1024 * 1024;

} // namespace

class TestTransform : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void countToString_data();
    void countToString();
    void countToStringInOrder_data();
    void countToStringInOrder();
    void doubleToString_data();
    void doubleToString();
    void durations_data();
    void durations();
    void countdown_data();
    void countdown();
    void storageSize_data();
    void storageSize();
    void speed_data();
    void speed();
    void distance_data();
    void distance();
    void price_data();
    void price();
    void dates_data();
    void dates();
    void monthNames_data();
    void monthNames();
    void zeroPadAndDigits_data();
    void zeroPadAndDigits();
    void parsing();
    void pixmapRoundTrip();
    void base64ThatIsNoPixmap_data();
    void base64ThatIsNoPixmap();
    void countUnicodeSymbols_data();
    void countUnicodeSymbols();
    void containsEmoji_data();
    void containsEmoji();

private:
    PluralTranslator mTranslator;
};

void TestTransform::initTestCase()
{
    // Sets the US English default before the first test as well, not only after each one.
    cleanup();
    QVERIFY(QCoreApplication::installTranslator(&mTranslator));
}

void TestTransform::cleanup()
{
    // Runs after every test function and undoes any locale a row switched to.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestTransform::cleanupTestCase()
{
    QCoreApplication::removeTranslator(&mTranslator);
}

void TestTransform::countToString_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("expected");
    // Below 1000 the number is shown plain, negatives included. From 1000 it is divided by the
    // unit and cut, not rounded, to one decimal, with .0 dropped, so 1099 gives 1k and 99999 gives
    // 99.9k. From 100000 no decimal is shown, so 123456 gives 123k.
    QTest::newRow("negative") << -5000 << "-5000";
    QTest::newRow("999") << 999 << "999";
    QTest::newRow("1000") << 1000 << "1k";
    QTest::newRow("1099") << 1099 << "1k";
    QTest::newRow("1100") << 1100 << "1.1k";
    QTest::newRow("1234") << 1234 << "1.2k";
    QTest::newRow("20000") << 20000 << "20k";
    QTest::newRow("99999") << 99999 << "99.9k";
    QTest::newRow("100000") << 100000 << "100k";
    QTest::newRow("123456") << 123456 << "123k";
    QTest::newRow("999999") << 999999 << "999k";
    QTest::newRow("1000000") << 1000000 << "1m";
    // 1.25 million is cut to 1.2m, not rounded up.
    QTest::newRow("1250000") << 1250000 << "1.2m";
    QTest::newRow("25000000") << 25000000 << "25m";
}

void TestTransform::countToString()
{
    QFETCH(int, value);
    QFETCH(QString, expected);
    QCOMPARE(Transform::countToString(value), expected);
}

void TestTransform::countToStringInOrder_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("expected");
    // The second argument fixes the unit: in these rows 3 to 5 give k, 6 to 8 give m, and 2 gives
    // the plain number. A value far below the unit shows as 0 with no decimal, so 1234 in m is 0m,
    // while 1234 with 4 keeps its usual 1.2k.
    QTest::newRow("too far below millions") << 1234 << 6 << "0m";
    QTest::newRow("close enough") << 1234 << 4 << "1.2k";
    QTest::newRow("whole thousands") << 50 << 5 << "0k";
    QTest::newRow("millions in thousands") << 5000000 << 3 << "5000k";
    QTest::newRow("whole millions") << 1234 << 8 << "0m";
    QTest::newRow("other order plain") << 2000000000 << 2 << "2000000000";
    QTest::newRow("zero counts as order 0") << 0 << 4 << "0k";
}

void TestTransform::countToStringInOrder()
{
    QFETCH(int, value);
    QFETCH(int, order);
    QFETCH(QString, expected);
    QCOMPARE(Transform::countToString(value, order), expected);
}

void TestTransform::doubleToString_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<uint>("precision");
    QTest::addColumn<QString>("expected");
    // Decimals are dropped when they are all zero and otherwise kept to the full precision, so 2.5
    // with precision 2 gives 2.50; separators follow the default locale.
    QTest::newRow("zeros dropped") << "en_US" << 2.0 << 2u << "2";
    QTest::newRow("one zero kept") << "en_US" << 2.5 << 2u << "2.50";
    QTest::newRow("grouping") << "en_US" << 1234.5 << 1u << "1,234.5";
    QTest::newRow("grouping, zero dropped") << "en_US" << 1234.0 << 1u << "1,234";
    QTest::newRow("precision 0 rounds") << "en_US" << 2.6 << 0u << "3";
    QTest::newRow("german separators") << "de_DE" << 1234.5 << 1u << "1.234,5";
    QTest::newRow("german zeros dropped") << "de_DE" << 7.0 << 2u << "7";
}

void TestTransform::doubleToString()
{
    QFETCH(QString, locale);
    QFETCH(double, value);
    QFETCH(uint, precision);
    QFETCH(QString, expected);
    // Transform reads the default locale, which cleanup resets afterwards.
    QLocale::setDefault(QLocale(locale));
    QCOMPARE(Transform::doubleToString(value, precision), expected);
}

void TestTransform::durations_data()
{
    QTest::addColumn<qlonglong>("ms");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");
    // 90061000 ms is 1 day 1 h 1 min 1 s, and only the largest unit is shown. remain gives the
    // plain count, left adds ago, and remain-short uses one-letter units.
    QTest::newRow("a day") << 90061000ll << "remain" << "1 day";
    QTest::newRow("a day ago") << 90061000ll << "left" << "1 day ago";
    QTest::newRow("a day short") << 90061000ll << "remain-short" << "1 d";
    QTest::newRow("two days") << 2 * 86400000ll << "remain" << "2 days";
    // Counts round to whole units with an exact half going down: 90 minutes gives 1 hour and 91
    // gives 2; 90 s and 91 s behave the same way for minutes.
    QTest::newRow("1 h 30 min") << 5400000ll << "remain" << "1 hour";
    QTest::newRow("1 h 31 min") << 5460000ll << "remain" << "2 hours";
    QTest::newRow("hours ago") << 5460000ll << "left" << "2 hours ago";
    QTest::newRow("hours short") << 5460000ll << "remain-short" << "2 h";
    QTest::newRow("1 min 30 s") << 90000ll << "remain" << "1 minute";
    QTest::newRow("1 min 31 s") << 91000ll << "remain" << "2 minutes";
    // 59 min 45 s stays at 59 minutes rather than rounding up to 60.
    QTest::newRow("59 min stays") << 3585000ll << "remain" << "59 minutes";
    QTest::newRow("minutes short") << 600000ll << "remain-short" << "10 m";
    // From 10 s up, seconds go to a multiple of ten: 12 gives 10, 13 gives 20, 27 gives 30 and 45
    // gives 50, while 55 stays at 50 rather than 60. Below 10 the exact count is kept.
    QTest::newRow("13 s up") << 13000ll << "remain" << "20 seconds";
    QTest::newRow("12 s down") << 12000ll << "remain" << "10 seconds";
    QTest::newRow("55 s capped") << 55000ll << "remain" << "50 seconds";
    QTest::newRow("9 s") << 9000ll << "remain" << "9 seconds";
    QTest::newRow("1 s") << 1000ll << "remain" << "1 second";
    QTest::newRow("45 s short") << 45000ll << "remain-short" << "50 s";
    QTest::newRow("seconds ago") << 27000ll << "left" << "30 seconds ago";
    // Any other format is a clock pattern: 3723004 ms is 1 h 2 min 3 s 4 ms. A full day does not
    // fit an hh:mm clock and yields an empty string.
    QTest::newRow("clock") << 3723004ll << "hh:mm:ss.zzz" << "01:02:03.004";
    QTest::newRow("clock minutes") << 754000ll << "mm:ss" << "12:34";
    QTest::newRow("a day on the clock") << 86400000ll << "hh:mm" << "";
}

void TestTransform::durations()
{
    QFETCH(qlonglong, ms);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    QCOMPARE(Transform::timeToString(ms, format), expected);
    // The default format is expected to be this clock pattern.
    if (format == QLatin1String("hh:mm:ss.zzz"))
        QCOMPARE(Transform::timeToString(ms), expected);
}

void TestTransform::countdown_data()
{
    QTest::addColumn<int>("secs");
    QTest::addColumn<QString>("expected");
    // Under a minute, the minutes show as a single 0; from 65 s they are padded to two digits.
    // Hours are never split off, so 3600 s is 60:00.
    QTest::newRow("0") << 0 << "0:00";
    QTest::newRow("5") << 5 << "0:05";
    QTest::newRow("65") << 65 << "01:05";
    QTest::newRow("599") << 599 << "09:59";
    QTest::newRow("600") << 600 << "10:00";
    QTest::newRow("3600") << 3600 << "60:00";
}

void TestTransform::countdown()
{
    QFETCH(int, secs);
    QFETCH(QString, expected);
    QCOMPARE(Transform::countdownToString(secs), expected);
}

void TestTransform::storageSize_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<qulonglong>("size");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");
    // Units step by 1024: 1572864 bytes is 1.5 × 1024², so 1.5 MB, and 2048 GB is 2 TB.
    QTest::newRow("bytes") << "en_US" << 1023ull << "" << "1023 b";
    QTest::newRow("one kB") << "en_US" << 1024ull << "" << "1 kB";
    QTest::newRow("MB with decimal") << "en_US" << 1572864ull << "" << "1.5 MB";
    QTest::newRow("GB whole") << "en_US" << 5 * kGB << "" << "5 GB";
    QTest::newRow("TB") << "en_US" << 2048 * kGB << "" << "2 TB";
    // A format letter caps the unit: 5 GB capped at M is 5 × 1024 = 5,120 MB with locale grouping,
    // and 1.5 MB capped at k is 1,536 kB. With 10240 bytes and m, the size stays at its own 10 kB.
    QTest::newRow("capped at MB") << "en_US" << 5 * kGB << "M" << "5,120 MB";
    QTest::newRow("cap never raises") << "en_US" << 10240ull << "m" << "10 kB";
    QTest::newRow("capped at kB") << "en_US" << 1572864ull << "k" << "1,536 kB";
    QTest::newRow("german decimal") << "de_DE" << 1572864ull << "" << "1,5 MB";
}

void TestTransform::storageSize()
{
    QFETCH(QString, locale);
    QFETCH(qulonglong, size);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    QLocale::setDefault(QLocale(locale));
    QCOMPARE(Transform::storageSizeToString(size, format), expected);
    if (format.isEmpty())
        QCOMPARE(Transform::storageSizeToString(size), expected);
}

void TestTransform::speed_data()
{
    QTest::addColumn<qlonglong>("size");
    QTest::addColumn<QString>("expected");
    QTest::newRow("bps") << 1023ll << "1023 bps";
    QTest::newRow("Kbps") << 2048ll << "2 Kbps";
    QTest::newRow("Mbps") << 3ll * 1024 * 1024 << "3 Mbps";
    // 1536 × 1024² is 1.5 in G but shows as 2 Gbps, since speeds carry no decimal.
    QTest::newRow("Gbps") << 1536ll * 1024 * 1024 << "2 Gbps";
    QTest::newRow("Tbps") << 1024ll * 1024 * 1024 * 1024 << "1 Tbps";
}

void TestTransform::speed()
{
    QFETCH(qlonglong, size);
    QFETCH(QString, expected);
    QCOMPARE(Transform::speedToString(size), expected);
}

void TestTransform::distance_data()
{
    QTest::addColumn<int>("meters");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << 0 << "0 m";
    // 1000 m stays in metres; above that, kilometres show one decimal that is cut rather than
    // rounded, so 1050 gives 1 km and 1150 gives 1.1 km.
    QTest::newRow("1000 m") << 1000 << "1000 m";
    QTest::newRow("1050 m") << 1050 << "1 km";
    QTest::newRow("1150 m") << 1150 << "1.1 km";
}

void TestTransform::distance()
{
    // The rows expect metric units, so the test is skipped on a host whose system locale is not
    // metric.
    if (QLocale::system().measurementSystem() != QLocale::MetricSystem)
        QSKIP("the system locale is not metric");
    QFETCH(int, meters);
    QFETCH(QString, expected);
    QCOMPARE(Transform::distanceToString(meters), expected);
}

void TestTransform::price_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    // Zero and negative prices give an empty string. A whole price shows no decimals, while 5.5
    // keeps two.
    QTest::newRow("zero") << 0.0 << "";
    QTest::newRow("negative") << -3.0 << "";
    QTest::newRow("whole") << 5.0 << "5";
    QTest::newRow("tenth") << 0.1 << "0.1";
    QTest::newRow("binary half") << 5.5 << "5.50";
    QTest::newRow("cents") << 19.99 << "19.99";
}

void TestTransform::price()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(Transform::priceToString(value), expected);
}

void TestTransform::dates_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");
    // Every row formats Friday 5 January 2024. French names get a capital first letter, and short
    // month names are cut to three letters.
    QTest::newRow("english unchanged") << "en_US" << "MMM d, yyyy" << "Jan 5, 2024";
    QTest::newRow("french long names") << "fr_FR" << "dddd d MMMM yyyy"
                                       << "Vendredi 5 Janvier 2024";
    QTest::newRow("french short month cut to three") << "fr_FR" << "d MMM yyyy" << "5 Jan 2024";
    QTest::newRow("french short day") << "fr_FR" << "ddd d" << "Ven 5";
    QTest::newRow("numbers only") << "fr_FR" << "dd.MM.yyyy" << "05.01.2024";
}

void TestTransform::dates()
{
    QFETCH(QString, locale);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    QLocale::setDefault(QLocale(locale));
    const QDateTime time(QDate(2024, 1, 5), QTime(10, 30));
    QCOMPARE(Transform::dateTimeToString(time, format), expected);
}

void TestTransform::monthNames_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("expected");
    // Standalone names get a capital first letter too, while the short French March stays Mars.
    // When no type is given, the long form is expected.
    QTest::newRow("english") << "en_US" << 12 << int(QLocale::LongFormat) << "December";
    QTest::newRow("french long") << "fr_FR" << 1 << int(QLocale::LongFormat) << "Janvier";
    QTest::newRow("french short") << "fr_FR" << 3 << int(QLocale::ShortFormat) << "Mars";
}

void TestTransform::monthNames()
{
    QFETCH(QString, locale);
    QFETCH(int, month);
    QFETCH(int, type);
    QFETCH(QString, expected);
    QLocale::setDefault(QLocale(locale));
    QCOMPARE(Transform::standaloneMonthName(month, QLocale::FormatType(type)), expected);
    if (type == QLocale::LongFormat)
        QCOMPARE(Transform::standaloneMonthName(month), expected);
}

void TestTransform::zeroPadAndDigits_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("padded");
    QTest::addColumn<int>("digits");
    // The width is a minimum and never cuts a longer number; zero counts as one digit, and the
    // largest int has ten.
    QTest::newRow("7") << 7 << 3 << "007" << 1;
    QTest::newRow("not cut") << 12345 << 3 << "12345" << 5;
    QTest::newRow("zero") << 0 << 2 << "00" << 1;
    QTest::newRow("ten") << 10 << 2 << "10" << 2;
    QTest::newRow("999") << 999 << 4 << "0999" << 3;
    QTest::newRow("1000") << 1000 << 4 << "1000" << 4;
    QTest::newRow("largest") << 2147483647 << 1 << "2147483647" << 10;
}

void TestTransform::zeroPadAndDigits()
{
    QFETCH(int, number);
    QFETCH(int, width);
    QFETCH(QString, padded);
    QFETCH(int, digits);
    QCOMPARE(Transform::numberToStringZeroPad(number, width), padded);
    QCOMPARE(Transform::countDigits(number), digits);
}

void TestTransform::parsing()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Under the German default the date is read day first, so 05.01 is 5 January.
    QCOMPARE(Transform::parseDateTime("05.01.2024 10:30"),
             QDateTime(QDate(2024, 1, 5), QTime(10, 30)));
    QVERIFY(!Transform::parseDateTime("5th of January").isValid());

    const QDateTime time = Transform::parseTime("07:45");
    QCOMPARE(time.time(), QTime(7, 45));
    // A time alone is placed on the current date; one day of slack covers a run that crosses
    // midnight.
    QVERIFY(qAbs(time.date().daysTo(QDate::currentDate())) <= 1);

    const QDateTime today = Transform::today();
    // today() is midnight at the start of the current date.
    QCOMPARE(today.time(), QTime(0, 0));
    QVERIFY(qAbs(today.date().daysTo(QDate::currentDate())) <= 1);
}

void TestTransform::pixmapRoundTrip()
{
    // Transparent pixels and one pixel with partial alpha make the round trip check that the
    // encoding keeps alpha exactly.
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setPixelColor(0, 0, QColor(255, 0, 0));
    image.setPixelColor(2, 1, QColor(0, 128, 255, 200));
    const QString text = Transform::pixmapToBase64(QPixmap::fromImage(image));
    QVERIFY(!text.isEmpty());
    // Standard Base64 alphabet, with padding only at the end.
    QVERIFY(QRegularExpression("^[A-Za-z0-9+/]+=*$").match(text).hasMatch());

    const QPixmap back = Transform::base64ToPixmap(text);
    QCOMPARE(back.toImage().convertToFormat(QImage::Format_ARGB32), image);
    // A null pixmap gives a null string, not merely an empty one.
    QVERIFY(Transform::pixmapToBase64(QPixmap()).isNull());
}

void TestTransform::base64ThatIsNoPixmap_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("null") << QString();
    QTest::newRow("empty") << QString("");
    QTest::newRow("not base64") << QString("!!!");
    // Valid Base64 whose bytes are not an image must still give a null pixmap.
    QTest::newRow("plain bytes") << QString::fromLatin1(QByteArray("hello world").toBase64());
}

void TestTransform::base64ThatIsNoPixmap()
{
    QFETCH(QString, text);
    QVERIFY(Transform::base64ToPixmap(text).isNull());
}

void TestTransform::countUnicodeSymbols_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qulonglong>("count");
    QTest::newRow("empty") << QString() << 0ull;
    QTest::newRow("ascii") << "abc" << 3ull;
    QTest::newRow("accented") << QString::fromUtf8("été") << 3ull;
    // Code points are counted, not UTF-16 units or visible characters. A character outside the
    // BMP, stored as a surrogate pair, counts once, while a thumb with its skin-tone modifier
    // counts as two.
    QTest::newRow("outside the BMP") << QString::fromUtf8("a\xF0\x9F\x98\x80") << 2ull;
    QTest::newRow("emoji with skin tone") << QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD")
                                          << 2ull;
}

void TestTransform::countUnicodeSymbols()
{
    QFETCH(QString, text);
    QFETCH(qulonglong, count);
    QCOMPARE(Transform::countUnicodeSymbols(text), count);
}

void TestTransform::containsEmoji_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("plain text") << "Hello, world" << false;
    QTest::newRow("emoticon is not an emoji") << "nice :-)" << false;
    QTest::newRow("accented letters") << QString::fromUtf8("été à Noël") << false;
    QTest::newRow("single code point") << QString::fromUtf8("ok \xF0\x9F\x98\x80") << true;
    QTest::newRow("skin-toned thumb") << QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD")
                                      << true;
    // Sequences count as emoji even without a variation selector, but a selector alone after a
    // letter does not.
    QTest::newRow("keycap without selector") << QString::fromUtf8("#\xE2\x83\xA3") << true;
    QTest::newRow("flag pair") << QString::fromUtf8("x \xF0\x9F\x87\xAB\xF0\x9F\x87\xB7 y")
                               << true;
    QTest::newRow("family with joiners")
        << QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D"
                             "\xF0\x9F\x91\xA7")
        << true;
    QTest::newRow("lone selector") << QString::fromUtf8("a\xEF\xB8\x8F") << false;
}

void TestTransform::containsEmoji()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(Transform::containsEmoji(text), expected);
    // escapeEmoji is expected to return every one of these texts unchanged.
    QCOMPARE(Transform::escapeEmoji(text), text);
}

// QTEST_MAIN creates a GUI application, which QPixmap needs.
QTEST_MAIN(TestTransform)
#include "tst_transform.moc"
