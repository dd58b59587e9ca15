/*
 * Wraps a Fetcher's GET so the size limit is checked again here and any exception becomes Failed,
 * and gives the address check and picture decoding the feeds use.
 */
#include "feedback/fetcher.h"

#include "base/webaddress.h"
#include "feedback/picturereader.h"


namespace Feedback {

FetchResult fetchWithin(Fetcher *fetcher, const std::string &url, std::size_t limit,
                        std::string &body)
{
    if (!fetcher || url.empty())
        return FetchResult::Failed;
    try {
        const FetchResult result = fetcher->get(url, limit, body);
        // A fetcher that hands back more than the limit still counts as TooLarge, so callers never
        // get an oversized body as fetched.
        if (result == FetchResult::Fetched && body.size() > limit)
            return FetchResult::TooLarge;
        return result;
    } catch (...) {
        return FetchResult::Failed;
    }
}

bool fetchBounded(Fetcher *fetcher, const std::string &url, std::size_t limit, std::string &body)
{
    return fetchWithin(fetcher, url, limit, body) == FetchResult::Fetched;
}

QString webAddressOrEmpty(const QString &url)
{
    return Base::webAddressFromNetwork(url).isEmpty() ? QString() : url;
}

QImage decodePicture(const std::string &bytes, const QSize &box)
{
    if (bytes.empty())
        return {};
    PictureReader source(bytes);
    return source.read(box, pictureWholeByteLimit);
}

} // namespace Feedback
