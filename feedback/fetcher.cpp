#include "feedback/fetcher.h"

#include "base/webaddress.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

namespace Feedback {

bool fetchBounded(Fetcher *fetcher, const std::string &url, std::size_t limit, std::string &body)
{
    if (!fetcher || url.empty())
        return false;
    try {
        return fetcher->get(url, limit, body) && body.size() <= limit;
    } catch (...) {
        return false;
    }
}

QString webAddressOrEmpty(const QString &url)
{
    return Base::webAddressFromNetwork(url).isEmpty() ? QString() : url;
}

QImage decodePicture(const std::string &bytes)
{
    if (bytes.empty())
        return {};
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<int>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // A small file may announce a huge picture; its size is known before anything is decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > pictureSideLimit || size.height() > pictureSideLimit)
        return {};
    return reader.read();
}

} // namespace Feedback
