// How long an ordinary banner or a progressive photo takes to decode as the advertisement service
// decodes it (Feedback::decodeBanner: read by libjpeg or libpng, shrunk into the banner's room
// while read, cut to what is drawn; GIF, bitmap and icon by Qt's reader, a GIF ended after its
// first frame) against Qt's own reader of the same bytes (QImage::fromData,
// the whole picture), and the whole picture as a logo or achievement decodes it
// (Feedback::decodePicture, not shrunk: for GIF, bitmap and icon, Qt's reader behind the
// decoder's own steps). The three run alternately on each input, so that all meet the same
// machine; prints per input the median of each and the median of the ratios to Qt's.
// Run a Release build by hand:
//   build/bench/feedviews/picture_speed_bench [rounds]
#include "bannershapes.h"
#include "feedback/bannerpicture.h"
#include "feedback/fetcher.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>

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
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    struct Input
    {
        const char *name;
        std::string bytes;
    };
    const std::vector<Input> inputs = {
        {"970x250 PNG", detailed({970, 250}, "png")},
        {"728x90 PNG", detailed({728, 90}, "png")},
        {"4096x4096 PNG", detailed({4096, 4096}, "png")},
        {"970x250 JPEG", detailed({970, 250}, "jpeg")},
        {"728x90 JPEG", detailed({728, 90}, "jpeg")},
        {"4096x4096 JPEG", detailed({4096, 4096}, "jpeg")},
        {"4096x4096 PNG, flat", BannerShapes::png({4096, 4096})},
        {"4096x4096 JPEG, flat", BannerShapes::encodedAs({4096, 4096}, "jpeg")},
        {"970x250 progressive JPEG", detailed({970, 250}, "jpeg", true)},
        // Progressive photos as large as the decoder's memory limit lets them be.
        {"4096x2720 progressive", BannerShapes::progressivePhoto({4096, 2720}, 3, false, "cjpeg")},
        {"2720x2048 4:4:4 progr.",
         BannerShapes::progressivePhoto({2720, 2048}, 3, true, "jpegtran")},
        {"4096x4032 grey progr.",
         BannerShapes::progressivePhoto({4096, 4032}, 1, false, "libjpeg")},
        {"2048x2040 CMYK progr.",
         BannerShapes::progressivePhoto({2048, 2040}, 4, false, "jpegtran")},
        // Read by Qt's readers, through the decoder's buffer; of an animation, its first frame.
        {"970x250 GIF", BannerShapes::drawnGif({970, 250}, 1)},
        {"728x90 GIF, 10 frames", BannerShapes::drawnGif({728, 90}, 10)},
        {"1280x480 GIF, 3 frames", BannerShapes::drawnGif({1280, 480}, 3)},
        {"2048x2048 GIF", BannerShapes::drawnGif({2048, 2048}, 1)},
        {"970x250 bitmap", BannerShapes::drawnBy({970, 250}, "banner.bmp")},
        {"2048x2048 bitmap", BannerShapes::drawnBy({2048, 2048}, "banner.bmp")},
        {"970x250 RLE8 bitmap", BannerShapes::runLengthBitmap({970, 250})},
        {"2048x2048 RLE8 bitmap", BannerShapes::runLengthBitmap({2048, 2048})},
        {"256x256 icon", BannerShapes::drawnBy({256, 256}, "banner.ico")},
    };
    std::printf("%-24s %10s %10s %10s %12s %10s %12s\n", "input", "bytes", "ours_ms", "qt_ms",
                "ratio_median", "whole_ms", "whole_ratio");
    for (const Input &input : inputs) {
        const QByteArray bytes = QByteArray::fromStdString(input.bytes);
        std::vector<double> ours, qt, ratios, whole, wholeRatios;
        for (int round = 0; round < rounds; ++round) {
            auto start = std::chrono::steady_clock::now();
            const QImage banner = Feedback::decodeBanner(input.bytes);
            const double oursSeconds = seconds(start);
            start = std::chrono::steady_clock::now();
            const QImage qtPicture = QImage::fromData(bytes);
            const double qtSeconds = seconds(start);
            start = std::chrono::steady_clock::now();
            const QImage picture = Feedback::decodePicture(input.bytes);
            const double wholeSeconds = seconds(start);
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
