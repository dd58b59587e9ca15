#pragma once

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QPixmap>
#include <QString>

namespace Base {

// Short texts for counts, sizes, durations and dates, date parsing, pictures as Base64 text
// and character counts, for the views. All functions are static and may run on any thread
// (the pixmap ones need a QGuiApplication). "The default locale" is QLocale(); texts built
// from "%1" and a number are locale-independent. Translatable texts use the context
// "QCoreApplication".
class Transform : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool usingAmPmFormat READ usingAmPmFormat CONSTANT)
public:
    // Whether the system's long time format has an AM/PM marker; worked out once.
    [[nodiscard]] static bool usingAmPmFormat();

    // 999, 1.2k, 123k, 1.2m, 25m.
    Q_INVOKABLE static QString countToString(int value);
    // In the unit of a reference order of magnitude, so a list shows its counts alike.
    Q_INVOKABLE static QString countToString(int value, int cutomOrder);
    // Default-locale fixed point; a decimal part of only zeros is dropped.
    Q_INVOKABLE static QString doubleToString(double value, uint precision);
    Q_INVOKABLE static QString doubleToString(double value);
    // `time` in milliseconds: a QTime format (empty from 24 hours on), or a rounded phrase
    // for "remain", "remain-short" and "left".
    Q_INVOKABLE static QString timeToString(qlonglong time, const QString &format);
    Q_INVOKABLE static QString timeToString(qlonglong time);
    // Minutes, ':' and two-digit seconds; no hour field.
    Q_INVOKABLE static QString countdownToString(int secs);
    // Default-locale text with month and day names starting in upper case.
    Q_INVOKABLE static QString dateTimeToString(const QDateTime &time, const QString &format);
    Q_INVOKABLE static QDateTime today();
    Q_INVOKABLE static QString timeToString(const QDateTime &time);
    Q_INVOKABLE static QDateTime parseDateTime(const QString &str, const QString &format);
    Q_INVOKABLE static QDateTime parseDateTime(const QString &str);
    // Today with the time of day read from `str`.
    Q_INVOKABLE static QDateTime parseTime(const QString &str, const QString &format);
    Q_INVOKABLE static QDateTime parseTime(const QString &str);
    // Binary steps up to TB; `format` "K", "M" or "G" caps the unit.
    Q_INVOKABLE static QString storageSizeToString(qulonglong size, const QString &format);
    Q_INVOKABLE static QString storageSizeToString(qulonglong size);
    Q_INVOKABLE static QString speedToString(qlonglong size);
    // By the system locale's measurement system; empty for an unknown one.
    Q_INVOKABLE static QString distanceToString(int meters);
    // 0, 1 or 2 decimals; empty for amounts that are not positive.
    Q_INVOKABLE static QString priceToString(double value);
    // Null in, null out; bad Base64 or bytes that are not a pixmap give a null pixmap.
    Q_INVOKABLE static QPixmap base64ToPixmap(const QString &base64);
    Q_INVOKABLE static QString pixmapToBase64(const QPixmap &pixmap);
    Q_INVOKABLE static qulonglong countUnicodeSymbols(const QString &str);
    Q_INVOKABLE static QString escapeEmoji(const QString &str);
    Q_INVOKABLE static bool containsEmoji(const QString &str);
    Q_INVOKABLE static QString standaloneMonthName(int month, QLocale::FormatType type);
    Q_INVOKABLE static QString standaloneMonthName(int month);
    // 7 in 3 digits is "007"; a longer number is not cut.
    Q_INVOKABLE static QString numberToStringZeroPad(int number, int digitsNum);
    // Decimal digits of the magnitude; 0 has one.
    Q_INVOKABLE static int countDigits(int number);

    // A time point in nanoseconds since the epoch as a local time of whole seconds.
    [[nodiscard]] static QDateTime fromNanoseconds(qint64 nanoseconds);
};

} // namespace Base
