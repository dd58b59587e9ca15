#include "base/transform.h"

#include "emoji_matcher.h"
#include "util/text_utils.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QRegularExpression>
#include <QTime>

#include <cmath>

namespace Base {

namespace {

constexpr const char *kContext = "QCoreApplication";

QString translate(const char *text, int n = -1)
{
    return QCoreApplication::translate(kContext, text, nullptr, n);
}

// One rounded unit of a time phrase, in its "remain-short", "left" and "remain" forms.
struct PhraseTexts
{
    const char *shortForm;
    const char *agoForm;
    const char *plainForm;
};

const PhraseTexts kDays = {QT_TRANSLATE_NOOP("QCoreApplication", "%1 d"),
                           QT_TRANSLATE_N_NOOP("QCoreApplication", "%n day(s) ago"),
                           QT_TRANSLATE_N_NOOP("QCoreApplication", "%n day(s)")};
const PhraseTexts kHours = {QT_TRANSLATE_NOOP("QCoreApplication", "%1 h"),
                            QT_TRANSLATE_N_NOOP("QCoreApplication", "%n hour(s) ago"),
                            QT_TRANSLATE_N_NOOP("QCoreApplication", "%n hour(s)")};
const PhraseTexts kMinutes = {QT_TRANSLATE_NOOP("QCoreApplication", "%1 m"),
                              QT_TRANSLATE_N_NOOP("QCoreApplication", "%n minute(s) ago"),
                              QT_TRANSLATE_N_NOOP("QCoreApplication", "%n minute(s)")};
const PhraseTexts kSeconds = {QT_TRANSLATE_NOOP("QCoreApplication", "%1 s"),
                              QT_TRANSLATE_N_NOOP("QCoreApplication", "%n second(s) ago"),
                              QT_TRANSLATE_N_NOOP("QCoreApplication", "%n second(s)")};

QString phrase(const PhraseTexts &texts, const QString &format, int n)
{
    if (format == QLatin1String("remain-short"))
        return translate(texts.shortForm).arg(n);
    if (format == QLatin1String("left"))
        return translate(texts.agoForm, n);
    return translate(texts.plainForm, n);
}

bool isPhraseFormat(const QString &format)
{
    return format == QLatin1String("remain") || format == QLatin1String("remain-short")
           || format == QLatin1String("left");
}

// "%1<unit>" with tenths shown only when they are not zero: 1.2k, 1k, 20k.
QString withOptionalTenth(qint64 tenths, const char *unit)
{
    const QString number = tenths % 10 != 0 ? QString::number(tenths / 10.0, 'f', 1)
                                            : QString::number(tenths / 10);
    return number + QLatin1String(unit);
}

QString thousandsWithTenth(int value)
{
    return withOptionalTenth(qint64(std::floor(value / 100.0)), "k");
}

QString millionsWithTenth(int value)
{
    return withOptionalTenth(qint64(std::floor(value / 100000.0)), "m");
}

QString wholeUnits(int value, double unit, const char *suffix)
{
    return QString::number(qint64(std::floor(value / unit))) + QLatin1String(suffix);
}

// Rounds 10 to 59 seconds to tens: up from a last digit of 3, but never above 50.
int roundSecondsToTens(int seconds)
{
    if (seconds >= 50)
        return 50;
    return seconds % 10 >= 3 ? (seconds + 9) / 10 * 10 : seconds / 10 * 10;
}

void capitalizeName(QString &text, const QDateTime &time, const QString &format,
                    const QRegularExpression &pattern)
{
    const QRegularExpressionMatch match = pattern.match(format);
    if (!match.hasMatch())
        return;
    const QLocale locale;
    const QString part = match.captured();
    const QString rendering = locale.toString(time, part);
    if (rendering.isEmpty())
        return;
    QString capitalized = locale.toUpper(rendering.left(1)) + rendering.mid(1);
    if (part.size() == 3)
        capitalized = capitalized.left(3);
    text.replace(rendering, capitalized, Qt::CaseSensitive);
}

} // namespace

bool Transform::usingAmPmFormat()
{
    static const bool amPm = QLocale::system()
                                 .timeFormat(QLocale::LongFormat)
                                 .contains(QLatin1String("ap"), Qt::CaseInsensitive);
    return amPm;
}

QString Transform::countToString(int value)
{
    if (value < 1000)
        return QString::number(value);
    if (value < 100000)
        return thousandsWithTenth(value);
    if (value < 1000000)
        return wholeUnits(value, 1000, "k");
    return millionsWithTenth(value);
}

QString Transform::countToString(int value, int cutomOrder)
{
    const int order = value > 0 ? qMax(0, int(std::floor(std::log10(value)))) : 0;
    if (std::abs(order - cutomOrder) <= 2)
        return countToString(value);
    switch (cutomOrder) {
    case 3:
    case 4:
        return thousandsWithTenth(value);
    case 5:
        return wholeUnits(value, 1000, "k");
    case 6:
    case 7:
        return millionsWithTenth(value);
    case 8:
        return wholeUnits(value, 1000000, "m");
    default:
        return QString::number(value);
    }
}

QString Transform::doubleToString(double value, uint precision)
{
    const QLocale locale;
    QString text = locale.toString(value, 'f', int(precision));
    if (precision != 0 && text.endsWith(QString(int(precision), locale.zeroDigit())))
        text.chop(int(precision) + 1);
    return text;
}

QString Transform::doubleToString(double value)
{
    return doubleToString(value, 0);
}

QString Transform::timeToString(qlonglong time, const QString &format)
{
    const int hours = int(time / 3600000);
    const int minutes = int(time % 3600000 / 60000);
    const int seconds = int(time % 60000 / 1000);
    const int milliseconds = int(time % 1000);
    if (!isPhraseFormat(format))
        return QTime(hours, minutes, seconds, milliseconds).toString(format);

    const int days = int(time / 86400000);
    if (days >= 1)
        return phrase(kDays, format, days);
    if (hours >= 1)
        return phrase(kHours, format, hours + (minutes > 30 ? 1 : 0));
    if (minutes >= 1)
        return phrase(kMinutes, format, minutes + (seconds > 30 && minutes != 59 ? 1 : 0));
    if (seconds <= 9)
        return phrase(kSeconds, format, seconds);
    return phrase(kSeconds, format, roundSecondsToTens(seconds));
}

QString Transform::timeToString(qlonglong time)
{
    return timeToString(time, QStringLiteral("hh:mm:ss.zzz"));
}

QString Transform::countdownToString(int secs)
{
    const int s = secs % 60;
    const int m = secs / 60;
    const QString secondsText = (s <= 9 ? QStringLiteral("0") : QString()) + QString::number(s);
    QString minutesText = QString::number(double(m), 'g', 6);
    if (m >= 1 && m <= 9)
        minutesText.prepend(QLatin1Char('0'));
    return minutesText + QLatin1Char(':') + secondsText;
}

QString Transform::dateTimeToString(const QDateTime &time, const QString &format)
{
    static const QRegularExpression monthPattern(QStringLiteral("M{3,4}"));
    static const QRegularExpression dayPattern(QStringLiteral("d{3,4}"));
    QString text = QLocale().toString(time, format);
    capitalizeName(text, time, format, monthPattern);
    capitalizeName(text, time, format, dayPattern);
    return text;
}

QDateTime Transform::today()
{
    return QDateTime(QDate::currentDate(), QTime(0, 0), Qt::LocalTime);
}

QString Transform::timeToString(const QDateTime &time)
{
    return time.toString(usingAmPmFormat() ? QStringLiteral("h ap") : QStringLiteral("hh:mm"));
}

QDateTime Transform::parseDateTime(const QString &str, const QString &format)
{
    return QLocale().toDateTime(str, format);
}

QDateTime Transform::parseDateTime(const QString &str)
{
    return parseDateTime(str, QStringLiteral("dd.MM.yyyy hh:mm"));
}

QDateTime Transform::parseTime(const QString &str, const QString &format)
{
    QDateTime now = QDateTime::currentDateTime();
    now.setTime(QLocale().toTime(str, format));
    return now;
}

QDateTime Transform::parseTime(const QString &str)
{
    return parseTime(str, QStringLiteral("hh:mm"));
}

QString Transform::storageSizeToString(qulonglong size, const QString &format)
{
    if (size < 1024)
        return QStringLiteral("%1 b").arg(size);
    const QString cap = format.toUpper();
    const double kB = size / 1024.0;
    if (kB < 1024 || cap == QLatin1String("K"))
        return QStringLiteral("%1 kB").arg(doubleToString(kB, 0));
    const double MB = kB / 1024;
    if (MB < 1024 || cap == QLatin1String("M"))
        return QStringLiteral("%1 MB").arg(doubleToString(MB, 1));
    const double GB = MB / 1024;
    if (GB < 1024 || cap == QLatin1String("G"))
        return QStringLiteral("%1 GB").arg(doubleToString(GB, 1));
    return QStringLiteral("%1 TB").arg(doubleToString(GB / 1024, 1));
}

QString Transform::storageSizeToString(qulonglong size)
{
    return storageSizeToString(size, QString());
}

QString Transform::speedToString(qlonglong size)
{
    if (size < 1024)
        return QStringLiteral("%1 bps").arg(size);
    static const char *const units[] = {"%1 Kbps", "%1 Mbps", "%1 Gbps"};
    double value = size / 1024.0;
    for (const char *unit : units) {
        if (value < 1024)
            return QString::fromLatin1(unit).arg(doubleToString(value, 0));
        value /= 1024;
    }
    return QStringLiteral("%1 Tbps").arg(doubleToString(value, 0));
}

QString Transform::distanceToString(int meters)
{
    switch (QLocale::system().measurementSystem()) {
    case QLocale::MetricSystem:
        if (meters <= 1000)
            return translate(QT_TRANSLATE_NOOP("QCoreApplication", "%1 m")).arg(meters);
        return translate(QT_TRANSLATE_NOOP("QCoreApplication", "%1 km"))
            .arg(QString::number(meters / 1000.0, 'f', meters % 1000 < 100 ? 0 : 1));
    case QLocale::ImperialUSSystem:
    case QLocale::ImperialUKSystem: {
        const int feet = qRound(meters * 3.28084);
        if (feet <= 5280)
            return translate(QT_TRANSLATE_NOOP("QCoreApplication", "%1 ft")).arg(feet);
        return translate(QT_TRANSLATE_NOOP("QCoreApplication", "%1 mi"))
            .arg(QString::number(feet / 5280.0, 'f', feet % 5280 > 527 ? 1 : 0));
    }
    }
    return QString();
}

QString Transform::priceToString(double value)
{
    if (value < 1e-15)
        return QString();
    int decimals = 2;
    if (std::fmod(value, 1) == 0)
        decimals = 0;
    else if (std::fmod(value, 0.1) == 0)
        decimals = 1;
    return QString::number(value, 'f', decimals);
}

QPixmap Transform::base64ToPixmap(const QString &base64)
{
    QPixmap pixmap;
    if (base64.isNull())
        return pixmap;
    const QByteArray bytes = QByteArray::fromBase64(base64.toLatin1());
    if (bytes.isEmpty())
        return pixmap;
    QDataStream in(bytes);
    in >> pixmap;
    return pixmap;
}

QString Transform::pixmapToBase64(const QPixmap &pixmap)
{
    if (pixmap.isNull())
        return QString();
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << pixmap;
    return QString::fromLatin1(bytes.toBase64());
}

qulonglong Transform::countUnicodeSymbols(const QString &str)
{
    return vantel::Utf8Length(str.toStdString());
}

QString Transform::escapeEmoji(const QString &str)
{
    return str;
}

bool Transform::containsEmoji(const QString &str)
{
    // The matcher builds its table on first use, so no start-up step is needed here.
    return !Emoji::split(str.toStdString()).empty();
}

QString Transform::standaloneMonthName(int month, QLocale::FormatType type)
{
    QString name = QLocale().standaloneMonthName(month, type);
    if (!name.isEmpty())
        name[0] = name.at(0).toUpper();
    return name;
}

QString Transform::standaloneMonthName(int month)
{
    return standaloneMonthName(month, QLocale::LongFormat);
}

QString Transform::numberToStringZeroPad(int number, int digitsNum)
{
    return QStringLiteral("%1").arg(number, digitsNum, 10, QLatin1Char('0'));
}

int Transform::countDigits(int number)
{
    qint64 rest = qAbs(qint64(number));
    int digits = 1;
    while (rest >= 10) {
        rest /= 10;
        ++digits;
    }
    return digits;
}

QDateTime Transform::fromNanoseconds(qint64 nanoseconds)
{
    return QDateTime::fromSecsSinceEpoch(nanoseconds / 1000000000, Qt::LocalTime);
}

} // namespace Base
