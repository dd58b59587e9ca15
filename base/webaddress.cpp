#include "base/webaddress.h"

#include <QString>

#include <algorithm>

namespace Base {

namespace {

bool isRefusedCharacter(QChar c)
{
    const QChar::Category category = c.category();
    return c.isSpace() || category == QChar::Other_Control || category == QChar::Other_Format
           || c == u'\\';
}

} // namespace

QUrl webAddressFromNetwork(const QString &text)
{
    if (std::any_of(text.cbegin(), text.cend(), isRefusedCharacter))
        return {};
    QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    // "http://@host" has an empty user info, yet names one.
    if (!url.userInfo().isEmpty() || url.authority(QUrl::FullyEncoded).contains(u'@'))
        return {};
    return url;
}

} // namespace Base
