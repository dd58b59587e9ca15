#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <boost/optional.hpp>

namespace Feedback::HitQuery {

// What every hit of one sender carries.
struct Identity
{
    QString trackingId;
    QString clientId;
    QString applicationName;
    QString applicationVersion;
};

// UTF-8 bytes with everything but A-Z, a-z, 0-9 and "-._~" as upper-case "%XX".
[[nodiscard]] QString encode(const QString &text);

// The query of an event hit (no leading "?"): v, tid, cid, t=event, an, av, ec, ea, then el
// when `label` is not empty and ev when `value` is present, then z. Every text is encoded.
[[nodiscard]] QString event(const Identity &identity, const QString &category,
                            const QString &action, const QString &label,
                            const boost::optional<int> &value, int z);
// The query of a screen-view hit: v, tid, cid, t=screenview, an, av, cd, z.
[[nodiscard]] QString screenView(const Identity &identity, const QString &screenName, int z);

// The cache buster made from two draws of 0..2147483647: (r1 << 16 | r2) as a signed 32-bit
// number, modulo 65536 with the sign of that number; so in -65535..65535.
[[nodiscard]] int cacheBuster(quint32 r1, quint32 r2);
// The same from two draws of the process-wide generator; any thread.
[[nodiscard]] int drawCacheBuster();

// The two headers every hit carries, in order.
[[nodiscard]] const QList<QPair<QByteArray, QByteArray>> &headers();

} // namespace Feedback::HitQuery
