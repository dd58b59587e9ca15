// How long an ordinary banner or a progressive photo takes to decode as the advertisement service
// decodes it (Feedback::decodeBanner: read by libjpeg or libpng, shrunk into the banner's room
// while read, cut to what is drawn; a regular GIF's first frame decoded by the service itself;
// bitmap and icon by Qt's reader) against Qt's own reader of the same bytes (QImage::fromData,
// the whole picture), and the whole picture as a logo or achievement decodes it
// (Feedback::decodePicture, not shrunk). The three run alternately on each input, each first
// in turn, so that all meet the same machine; prints per input the median of each and the
// median of the ratios to Qt's. Run a Release build by hand:
//   build/bench/feedviews/picture_speed_bench [rounds] [part of the inputs' names]
#include "bannershapes.h"
#include "feedback/bannerpicture.h"
#include "feedback/fetcher.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A picture with detail everywhere, as a photo or a drawn advertisement has: the framed
// shapes are mostly flat and compress to nearly nothing.
std::string detailed(const QSize &size, const char *format, bool progressive = false)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(0x5A, 0x2E, 0x9A));
    gradient.setColorAt(1, QColor(0xE8, 0xD8, 0xF8));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QColor(0x20, 0x20, 0x20));
    for (int y = 0; y < size.height(); y += 23)
        painter.drawText(0, y, QString(size.width() / 6, QLatin1Char('Q')));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes.toStdString();
}

double seconds(const std::chrono::steady_clock::time_point &since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // Pictures come from memory the process keeps, never from fresh pages: a fresh page's first
    // touch costs some microseconds on a virtual machine, and which of the three decodes finds
    // memory freed by the one before would decide more than the decoders themselves.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const std::string only = argc > 2 ? argv[2] : "";
    struct Input
    {
        const char *name;
        std::string bytes;
    };
    // Only the inputs whose name holds `only` are made: the large photos take seconds.
    std::vector<Input> inputs;
    const auto add = [&](const char *name, std::string (*make)()) {
        if (std::string(name).find(only) != std::string::npos)
            inputs.push_back({name, make()});
    };
    add("970x250 PNG", [] { return detailed({970, 250}, "png"); });
    add("728x90 PNG", [] { return detailed({728, 90}, "png"); });
    add("4096x4096 PNG", [] { return detailed({4096, 4096}, "png"); });
    add("970x250 JPEG", [] { return detailed({970, 250}, "jpeg"); });
    add("728x90 JPEG", [] { return detailed({728, 90}, "jpeg"); });
    add("4096x4096 JPEG", [] { return detailed({4096, 4096}, "jpeg"); });
    add("4096x4096 PNG, flat", [] { return BannerShapes::png({4096, 4096}); });
    add("4096x4096 JPEG, flat", [] { return BannerShapes::encodedAs({4096, 4096}, "jpeg"); });
    add("970x250 progressive JPEG", [] { return detailed({970, 250}, "jpeg", true); });
    // Progressive photos as large as the decoder's memory limit lets them be.
    add("4096x2720 progressive", [] {
        return BannerShapes::progressivePhoto({4096, 2720}, 3, false, "cjpeg");
    });
    add("2720x2048 4:4:4 progr.", [] {
        return BannerShapes::progressivePhoto({2720, 2048}, 3, true, "jpegtran");
    });
    add("4096x4032 grey progr.", [] {
        return BannerShapes::progressivePhoto({4096, 4032}, 1, false, "libjpeg");
    });
    add("2048x2040 CMYK progr.", [] {
        return BannerShapes::progressivePhoto({2048, 2040}, 4, false, "jpegtran");
    });
    // Of an animation, its first frame; bitmaps and icons read by Qt's readers, through the
    // decoder's budgeted source.
    add("970x250 GIF", [] { return BannerShapes::drawnGif({970, 250}, 1); });
    add("728x90 GIF, 10 frames", [] { return BannerShapes::drawnGif({728, 90}, 10); });
    add("1280x480 GIF, 3 frames", [] { return BannerShapes::drawnGif({1280, 480}, 3); });
    add("2048x2048 GIF", [] { return BannerShapes::drawnGif({2048, 2048}, 1); });
    add("970x250 bitmap", [] { return BannerShapes::drawnBy({970, 250}, "banner.bmp"); });
    add("2048x2048 bitmap", [] { return BannerShapes::drawnBy({2048, 2048}, "banner.bmp"); });
    add("970x250 RLE8 bitmap", [] { return BannerShapes::runLengthBitmap({970, 250}); });
    add("2048x2048 RLE8 bitmap", [] { return BannerShapes::runLengthBitmap({2048, 2048}); });
    add("256x256 icon", [] { return BannerShapes::drawnBy({256, 256}, "banner.ico"); });
    std::printf("%-24s %10s %10s %10s %12s %10s %12s\n", "input", "bytes", "ours_ms", "qt_ms",
                "ratio_median", "whole_ms", "whole_ratio");
    for (const Input &input : inputs) {
        // Qt's reader reads the same bytes in memory, not a copy the caches hold otherwise.
        const QByteArray bytes = QByteArray::fromRawData(input.bytes.data(),
                                                         int(input.bytes.size()));
        std::vector<double> ours, qt, ratios, whole, wholeRatios;
        for (int round = 0; round < rounds; ++round) {
            // Each round starts with the next of the three: the one run first finds the bytes
            // out of the processor's caches, and the ones after it find memory freed warm.
            QImage banner, qtPicture, picture;
            double oursSeconds = 0, qtSeconds = 0, wholeSeconds = 0;
            for (int turn = 0; turn < 3; ++turn) {
                const auto start = std::chrono::steady_clock::now();
                switch ((round + turn) % 3) {
                case 0:
                    banner = Feedback::decodeBanner(input.bytes);
                    oursSeconds = seconds(start);
                    break;
                case 1:
                    qtPicture = QImage::fromData(bytes);
                    qtSeconds = seconds(start);
                    break;
                default:
                    picture = Feedback::decodePicture(input.bytes);
                    wholeSeconds = seconds(start);
                }
            }
            if (banner.isNull() || qtPicture.isNull()) {
                std::printf("%-24s not decoded\n", input.name);
                return 1;
            }
            ours.push_back(oursSeconds * 1000);
            qt.push_back(qtSeconds * 1000);
            ratios.push_back(oursSeconds / qtSeconds);
            // A photo above the decoder's memory limit is made only shrunk.
            if (!picture.isNull()) {
                whole.push_back(wholeSeconds * 1000);
                wholeRatios.push_back(wholeSeconds / qtSeconds);
            }
        }
        std::printf("%-24s %10zu %10.2f %10.2f %12.2f", input.name, input.bytes.size(),
                    median(ours), median(qt), median(ratios));
        if (whole.empty())
            std::printf(" %10s %12s\n", "refused", "-");
        else
            std::printf(" %10.2f %12.2f\n", median(whole), median(wholeRatios));
    }
    return 0;
}
