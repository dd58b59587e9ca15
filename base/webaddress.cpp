#include "base/webaddress.h"

#include <QString>
#include <QStringView>

#include <algorithm>

namespace Base {

namespace {

// Longer than any address a feed has a reason to bring (browsers and servers long kept to
// about 2,000 characters; tracking parameters come well within), short enough that Qt's
// parse of one costs microseconds.
constexpr int maxAddressLength = 4096;
// DNS: a name of at most 253 characters, labels of at most 63. Qt normalizes a host in time
// quadratic in its runs of marks; within these a host costs next to nothing.
constexpr int maxHostLength = 253;
constexpr int maxLabelLength = 63;

// The dots that IDNA takes for a label's end, besides '.'.
bool isDot(QChar c)
{
    return c == u'.' || c == QChar(0x3002) || c == QChar(0xFF0E) || c == QChar(0xFF61);
}

// Whether the host of "scheme://[userinfo@]host[:port]..." keeps to DNS's lengths, found
// without Qt's parser. Text without "://" has no host to measure; the parser refuses it.
bool hostWithinDnsLengths(QStringView text)
{
    const int schemeEnd = text.indexOf(QLatin1String("://"));
    if (schemeEnd < 0)
        return true;
    QStringView authority = text.mid(schemeEnd + 3);
    for (int i = 0; i < authority.size(); ++i) {
        if (authority[i] == u'/' || authority[i] == u'?' || authority[i] == u'#') {
            authority = authority.left(i);
            break;
        }
    }
    QStringView host = authority.mid(authority.lastIndexOf(u'@') + 1);
    if (host.startsWith(u'['))
        return host.size() <= maxHostLength; // an IP literal; the parser judges the rest
    const int port = host.indexOf(u':');
    if (port >= 0)
        host = host.left(port);
    if (host.size() > maxHostLength)
        return false;
    int label = 0;
    for (const QChar c : host) {
        label = isDot(c) ? 0 : label + 1;
        if (label > maxLabelLength)
            return false;
    }
    return true;
}

bool isRefusedCharacter(QChar c)
{
    const QChar::Category category = c.category();
    return c.isSpace() || category == QChar::Other_Control || category == QChar::Other_Format
           || c == u'\\';
}

} // namespace

QUrl webAddressFromNetwork(const QString &text)
{
    if (text.size() > maxAddressLength || !hostWithinDnsLengths(text)
        || std::any_of(text.cbegin(), text.cend(), isRefusedCharacter))
        return {};
    QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    // "http://@host" has an empty user info, yet names one.
    if (!url.userInfo().isEmpty() || url.authority(QUrl::FullyEncoded).contains(u'@'))
        return {};
    // Written out, every character outside ASCII grows to up to twelve: an address that is
    // passed on encoded must still pass this rule where it arrives.
    if (url.toEncoded().size() > maxAddressLength)
        return {};
    return url;
}

} // namespace Base
