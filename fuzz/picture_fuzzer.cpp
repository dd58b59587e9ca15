// Reads arbitrary bytes as a banner or logo picture, as the advertisement and achievement
// services decode what they download, and converts the result as a pixmap would. Besides
// crashes and sanitizer reports it checks that no picture larger than the side limit comes
// out, whatever its header claims, no logo taller than the height it is read into, and no
// banner larger than the banner's room or smaller than its least drawn size.
#include "feedback/bannerpicture.h"
#include "feedback/fetcher.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "qt_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const QImage banner = Feedback::decodeBanner(bytes);
    if (!banner.isNull()) {
        fuzzing::require(banner.width() <= Feedback::bannerWidthLimit &&
                             banner.height() <= Feedback::bannerHeightLimit,
                         "banner room");
        fuzzing::require(banner.width() >= Feedback::bannerDrawnSideMinimum &&
                             banner.height() >= Feedback::bannerDrawnSideMinimum,
                         "banner drawn");
    }
    // As a logo: read into the height it is shown.
    const QImage logo = Feedback::decodePicture(bytes, QSize(Feedback::pictureSideLimit, 75));
    if (!logo.isNull())
        fuzzing::require(logo.width() <= Feedback::pictureSideLimit && logo.height() <= 75,
                         "logo box");
    const QImage picture = Feedback::decodePicture(bytes);
    if (picture.isNull())
        return 0;
    fuzzing::require(picture.width() <= Feedback::pictureSideLimit &&
                         picture.height() <= Feedback::pictureSideLimit,
                     "side limit");
    (void)picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return 0;
}
