/*
 * Builds analytics hit queries from an Identity: event and screenView both start with the version,
 * tracking and client ids, then the hit type, the application name and version, their own encoded
 * fields, and the cache buster z last. cacheBuster folds two random draws into a small signed
 * number, and headers gives the fixed header pair sent with each hit.
 */
#include "feedback/hitquery.h"

#include <QRandomGenerator>
#include <QUrl>

namespace Feedback::HitQuery {

namespace {

QString commonParameters(const Identity &identity)
{
    return QStringLiteral("v=1&tid=%1&cid=%2").arg(encode(identity.trackingId),
                                                  encode(identity.clientId));
}

QString applicationParameters(const Identity &identity)
{
    return QStringLiteral("&an=%1&av=%2").arg(encode(identity.applicationName),
                                             encode(identity.applicationVersion));
}

} // namespace

QString encode(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString event(const Identity &identity, const QString &category, const QString &action,
              const QString &label, const boost::optional<int> &value, int z)
{
    QString query = commonParameters(identity) + QStringLiteral("&t=event")
                    + applicationParameters(identity) + QStringLiteral("&ec=") + encode(category)
                    + QStringLiteral("&ea=") + encode(action);
    if (!label.isEmpty())
        query += QStringLiteral("&el=") + encode(label);
    if (value)
        query += QStringLiteral("&ev=") + QString::number(*value);
    return query + QStringLiteral("&z=") + QString::number(z);
}

QString screenView(const Identity &identity, const QString &screenName, int z)
{
    return commonParameters(identity) + QStringLiteral("&t=screenview")
           + applicationParameters(identity) + QStringLiteral("&cd=") + encode(screenName)
           + QStringLiteral("&z=") + QString::number(z);
}

int cacheBuster(quint32 r1, quint32 r2)
{
    // Unsigned shift, then the two's-complement view: the shift may set the sign bit.
    const auto r = static_cast<qint32>((r1 << 16) | r2);
    // C++ % keeps the dividend's sign: r1 = 0x8000, r2 = 1 gives 0x80000001, which as qint32 is
    // -2147483647, and -2147483647 % 65536 = -65535.
    return r % 65536;
}

int drawCacheBuster()
{
    QRandomGenerator *random = QRandomGenerator::global();
    // Each draw lies in 0..2147483647, the range cacheBuster is specified for.
    const quint32 r1 = random->bounded(2147483648u);
    const quint32 r2 = random->bounded(2147483648u);
    return cacheBuster(r1, r2);
}

const QList<QPair<QByteArray, QByteArray>> &headers()
{
    // Built once, on the first call; C++ makes that initialization thread-safe, and every caller
    // gets a reference to the same list.
    static const QList<QPair<QByteArray, QByteArray>> list = {
        {QByteArrayLiteral("User-Agent"), QByteArrayLiteral("vantel-analytics")},
        {QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-cache, no-store")}};
    return list;
}

} // namespace Feedback::HitQuery
