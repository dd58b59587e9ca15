#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <cstddef>
#include <memory>
#include <string>

namespace Feedback {

// The tag of the records the feedback services write: channel "Feedback".
struct FeedbackChannel
{
    static constexpr const char name[] = "Feedback";
};

// What a bounded GET came to.
enum class FetchResult {
    Fetched,
    // The body is larger than the limit, as sent or once its content coding is undone, or that
    // coding cannot be undone: asking again gets the same answer.
    TooLarge,
    // Anything else (no answer, an error status, a body cut short); may go through later.
    Failed
};

// How the feedback services GET feeds and pictures. Called on worker threads, several at
// once, never on the GUI thread. Jobs hold their own shared reference, so the fetcher lives
// until the last job ends.
class Fetcher
{
public:
    virtual ~Fetcher() = default;
    // Fetched with the whole body in `body`; TooLarge when the body would be larger than
    // `limit` bytes; Failed on any other failure. Must not throw.
    virtual FetchResult get(const std::string &url, std::size_t limit, std::string &body) = 0;
};

// Download bounds: a larger answer is refused as TooLarge.
constexpr std::size_t feedSizeLimit = 1024 * 1024;
constexpr std::size_t pictureSizeLimit = 2 * 1024 * 1024;
constexpr int pictureSideLimit = 4096;
// What a picture Qt's reader decodes whole (GIF, BMP, an icon's bitmap) may hold with the copy its
// smooth scaling takes (PictureReader::wholeBytes): as much as a banner may. A logo is shown 75 px
// high, and a 4096x4096 screen held whole would take 64 MiB before anything is scaled.
constexpr long long pictureWholeByteLimit = 4LL * 2048 * 2048;

// fetcher->get with the limit enforced here as well and exceptions counted as failure;
// Failed for a null fetcher or an empty address.
[[nodiscard]] FetchResult fetchWithin(Fetcher *fetcher, const std::string &url, std::size_t limit,
                                      std::string &body);
// True when fetchWithin gave the body.
[[nodiscard]] bool fetchBounded(Fetcher *fetcher, const std::string &url, std::size_t limit,
                                std::string &body);

// `url` when Base::webAddressFromNetwork lets it be opened or fetched, else "". For
// addresses read from a feed, never for the feed addresses themselves.
[[nodiscard]] QString webAddressOrEmpty(const QString &url);

// The picture in `bytes`, shrunk while it is read into `box` (aspect kept, never enlarged), or
// a null image when they are no picture PictureReader reads, or when it refuses the picture
// before decoding (PictureReader::size: a side above pictureSideLimit, a GIF's logical screen
// or an icon entry's picture included, parts past the end of the bytes, a header its decoder
// refuses), when libjpeg or libpng stops it (too many scans or block visits, more memory than
// decoderByteLimit, a PNG's rows cut short), or when Qt's reader would hold it whole above
// pictureWholeByteLimit (a GIF screen above 2048x2048, a bitmap or an icon's bitmap as large).
// Any thread.
[[nodiscard]] QImage decodePicture(const std::string &bytes,
                                   const QSize &box = QSize(pictureSideLimit, pictureSideLimit));

} // namespace Feedback
