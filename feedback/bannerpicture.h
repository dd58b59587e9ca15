#pragma once

#include <QImage>

#include <string>

namespace Feedback {

// The largest banner the window shows, in pixels: the card scales a banner down into the room
// the window leaves, which is smaller than this on any ordinary screen, and never enlarges one.
constexpr int bannerWidthLimit = 1280;
constexpr int bannerHeightLimit = 480;
// Qt's readers (GIF, bitmap, an icon's bitmap) make the whole picture first: such a picture is
// taken only while what is held on the way (PictureReader::wholeBytes) stays within what this
// many 32-bit pixels take (16 MB). JPEG and PNG (an icon's too) are shrunk while they are read.
constexpr long long wholeBannerPixelLimit = 2048 * 2048;
constexpr long long wholeBannerByteLimit = wholeBannerPixelLimit * 4;
// A banner draws at least this many pixels on each side, once decoded.
constexpr int bannerDrawnSideMinimum = 8;

// The banner picture in `bytes`, decoded at most at bannerWidthLimit × bannerHeightLimit (the
// decoder shrinks it into that box while it reads, aspect kept) and cut to the part that is
// drawn, pixels at least 1/16 opaque. Null when the bytes are no picture PictureReader reads;
// when it refuses the picture before decoding (PictureReader::size: a side above
// pictureSideLimit, a GIF's logical screen or an icon entry's picture included, parts past the
// end of the bytes, a header its decoder refuses); when libjpeg or libpng stops it (too many
// scans or block visits, more memory than decoderByteLimit, a PNG's rows cut short); when
// Qt's reader would hold it whole above
// wholeBannerByteLimit; when an uncompressed bitmap is cut short of its rows; when less than
// bannerDrawnSideMinimum is drawn on a side; and when fewer than bannerDrawnSideMinimum²
// pixels are at least a quarter opaque, however far apart. Any thread.
[[nodiscard]] QImage decodeBanner(const std::string &bytes);

} // namespace Feedback
