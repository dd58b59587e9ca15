// What a picture costs to decode as the application decodes it, for shapes whose decoding costs
// more than their bytes tell and for ordinary photos: each is decoded as a banner
// (Feedback::decodeBanner), as a logo (Feedback::decodePicture into 75 px high) and whole
// (Feedback::decodePicture), twice: for each the processor time of the decoding thread, the
// first time and again (the first time includes the page faults of memory the allocator takes
// from the system, which a virtual machine may make costly: 0.45 s for 31 MiB on one), the
// growth of the process's peak resident memory (over what it held before that decode, so that
// memory the allocator kept from the decode before is not counted again) and the size made are
// printed. Run a Release
// build by hand, for the shapes whose names hold the filter or for the files named:
//   build/bench/feedviews/picture_cost_bench [name filter | file...]
#include "bannershapes.h"
#include "feedback/bannerpicture.h"
#include "feedback/fetcher.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

// Processor time of the calling thread only, so neither other threads nor time spent waiting is
// counted: 2 s and 500000000 ns give 2.5.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Reads a line such as VmHWM:   20480 kB. The text after the key, trimmed and cut at the first
// space, is in kilobytes, so 20480 / 1024 gives 20.0 MiB. Returns 0 when the file cannot be opened
// or no line starts with key; both keys passed end in a colon.
double statusMegabytes(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

// Called before each decode; when the file cannot be opened for writing, nothing is written.
void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // The first argument is the name filter, but it is ignored once any argument names an existing
    // file, since then only those files are decoded.
    const QString filter = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    std::vector<QString> files;
    // Every argument, the first included, is taken as a file when a file of that name exists.
    for (int i = 1; i < argc; ++i) {
        if (QFile::exists(QString::fromLocal8Bit(argv[i])))
            files.push_back(QString::fromLocal8Bit(argv[i]));
    }
    using BannerShapes::PngTail;
    using BannerShapes::ScanCopy;
    // make builds the bytes only when a shape passes the filter, so skipped shapes, some of them
    // thousands of MiB, cost nothing to build.
    struct Shape
    {
        std::string name;
        std::function<std::string()> make;
    };
    // The frame of most JPEG shapes, copied into each [=] lambda.
    const QSize issueFrame(4096, 3968);
    std::vector<Shape> shapes = {
        {"png 1280x480, 2000 MiB of zeros past the rows, same IDAT",
         [] {
             return BannerShapes::pngRunningPast({1280, 480}, 2000, PngTail::SameChunk);
         }},
        {"png 1280x480, 2000 MiB of zeros past the rows, later IDATs",
         [] {
             return BannerShapes::pngRunningPast({1280, 480}, 2000, PngTail::LaterChunks);
         }},
        {"png 1x1, 2000 MiB of zeros past the rows",
         [] {
             return BannerShapes::pngRunningPast({1, 1}, 2000, PngTail::SameChunk);
         }},
        {"icon holding png 256x256, 2000 MiB of zeros past the rows",
         [] {
             return BannerShapes::iconHolding(
                 BannerShapes::pngRunningPast({256, 256}, 2000, PngTail::SameChunk));
         }},
        {"jpeg arithmetic 4096x3968 grey, 98 refinement scans of no data",
         [=] { return BannerShapes::jpegRefinedAgain(issueFrame, true, 98, ScanCopy::Header); }},
        {"jpeg arithmetic 4096x3968 grey, 99 refinement scans of no data (101 scans)",
         [=] { return BannerShapes::jpegRefinedAgain(issueFrame, true, 99, ScanCopy::Header); }},
        {"jpeg arithmetic 4096x3968 grey, 98 refinement scans",
         [=] { return BannerShapes::jpegRefinedAgain(issueFrame, true, 98, ScanCopy::Data); }},
        {"jpeg huffman 4096x3968 grey, 98 refinement scans",
         [=] { return BannerShapes::jpegRefinedAgain(issueFrame, false, 98, ScanCopy::Data); }},
        {"jpeg huffman 4096x3968 grey, 98 refinement scans, tables each scan",
         [=] {
             return BannerShapes::jpegRefinedAgain(issueFrame, false, 98, ScanCopy::TablesAndData);
         }},
        {"jpeg huffman 4096x3968 grey, 98 refinement scans of no data",
         [=] { return BannerShapes::jpegRefinedAgain(issueFrame, false, 98, ScanCopy::Header); }},
        {"jpeg arithmetic 4096x3968 grey dense, 98 refinement scans of no data",
         [=] {
             return BannerShapes::jpegRefinedAgain(issueFrame, true, 98, ScanCopy::Header, true);
         }},
        {"jpeg huffman 4096x2048 grey dense, 98 refinement scans of no data",
         [=] {
             return BannerShapes::jpegRefinedAgain({4096, 2048}, false, 98, ScanCopy::Header, true);
         }},
        {"gif 728x90, 2 MB of codes repeating a string of 4,091 pixels",
         [] { return BannerShapes::gifOfCodeChain({728, 90}, {0, 0, 728, 90}, 2093370); }},
        {"gif 728x90 interlaced, 2 MB of codes repeating a string of 4,091 pixels",
         [] { return BannerShapes::gifOfCodeChain({728, 90}, {0, 0, 728, 90}, 2093370, true); }},
        {"gif 728x90, 200 KB of codes repeating a string of 4,091 pixels",
         [] { return BannerShapes::gifOfCodeChain({728, 90}, {0, 0, 728, 90}, 200000); }},
        {"gif 4096x1024, 2 MB of codes repeating a string of 4,091 pixels",
         [] { return BannerShapes::gifOfCodeChain({4096, 1024}, {0, 0, 4096, 1024}, 2093370); }},
        {"gif 1x1, 2 MB of codes repeating a string of 4,091 pixels",
         [] { return BannerShapes::gifOfCodeChain({1, 1}, {0, 0, 1, 1}, 2093370); }},
        {"gif 65535x65535 frame right of a 728x90 screen, 2 MB of codes",
         [] { return BannerShapes::gifOfCodeChain({728, 90}, {728, 0, 65535, 65535}, 2093370); }},
        {"gif 65535x65535 frame over a 728x90 screen, 2 MB of codes",
         [] { return BannerShapes::gifOfCodeChain({728, 90}, {0, 0, 65535, 65535}, 2093370); }},
        {"gif 65535x65535 frame over a 2048x2048 screen, 2 MB of codes",
         [] { return BannerShapes::gifOfCodeChain({2048, 2048}, {0, 0, 65535, 65535}, 2093370); }},
        {"gif 65535x2048 frame over a 2048x2048 screen, 2 MB of codes",
         [] { return BannerShapes::gifOfCodeChain({2048, 2048}, {0, 0, 65535, 2048}, 2093370); }},
        {"gif 65535x4096 frame over a 1024x4096 screen, 2 MB of codes",
         [] { return BannerShapes::gifOfCodeChain({1024, 4096}, {0, 0, 65535, 4096}, 2093370); }},
        {"photo libjpeg 4:2:0 4096x2720",
         [] {
             return BannerShapes::progressivePhoto({4096, 2720}, 3, false, "libjpeg");
         }},
        {"photo cjpeg 4:2:0 4096x2720",
         [] {
             return BannerShapes::progressivePhoto({4096, 2720}, 3, false, "cjpeg");
         }},
        {"photo jpegtran 4:4:4 2720x2048",
         [] {
             return BannerShapes::progressivePhoto({2720, 2048}, 3, true, "jpegtran");
         }},
        {"photo libjpeg grey 4096x4032",
         [] {
             return BannerShapes::progressivePhoto({4096, 4032}, 1, false, "libjpeg");
         }},
        {"photo jpegtran cmyk 2048x2040",
         [] {
             return BannerShapes::progressivePhoto({2048, 2040}, 4, false, "jpegtran");
         }},
    };
    // Named files replace the built-in shapes; a file that cannot be opened yields empty bytes and
    // is still decoded and printed.
    if (!files.empty()) {
        shapes.clear();
        for (const QString &path : files) {
            shapes.push_back({path.toStdString(), [path] {
                                  QFile file(path);
                                  return file.open(QIODevice::ReadOnly)
                                      ? file.readAll().toStdString()
                                      : std::string();
                              }});
        }
    }
    // Names longer than 70 columns push the later columns of their row to the right.
    std::printf("%-70s %9s  %-8s %8s %8s %8s %10s\n", "shape", "bytes", "as", "cpu_s", "again_s",
                "peak_mb", "made");
    for (const Shape &shape : shapes) {
        if (files.empty() && !filter.isEmpty()
            && !QString::fromStdString(shape.name).contains(filter))
            continue;
        // The bytes live until the end of this iteration, and the modes below capture them by
        // reference.
        const std::string bytes = shape.make();
        struct Mode
        {
            const char *name;
            std::function<QImage()> decode;
        };
        const std::vector<Mode> modes = {
            {"banner", [&] { return Feedback::decodeBanner(bytes); }},
            {"logo",
             [&] {
                 // The height is bounded to 75 and the width to pictureSideLimit.
                 return Feedback::decodePicture(bytes, {Feedback::pictureSideLimit, 75});
             }},
            {"whole", [&] { return Feedback::decodePicture(bytes); }},
        };
        for (const Mode &mode : modes) {
            // Reset, then RSS, then the clock: reading /proc between start and end would add its
            // own time to cpu_s.
            resetPeak();
            const double before = statusMegabytes("VmRSS:");
            const double start = threadSeconds();
            // made is kept until its row is printed, so its pixels are still held when VmHWM is
            // read.
            const QImage made = mode.decode();
            const double cpu = threadSeconds() - start;
            const double peak = statusMegabytes("VmHWM:") - before;
            const double againStart = threadSeconds();
            (void)mode.decode();
            const double again = threadSeconds() - againStart;
            // A null image prints as refused, whichever mode produced it.
            const QString size = made.isNull()
                ? QStringLiteral("refused")
                : QStringLiteral("%1x%2").arg(made.width()).arg(made.height());
            std::printf("%-70s %9zu  %-8s %8.3f %8.3f %8.1f %10s\n", shape.name.c_str(),
                        bytes.size(), mode.name, cpu, again, peak, qPrintable(size));
            // Each row is flushed at once, so a run piped to a file shows finished rows while a
            // slow shape is still decoding.
            std::fflush(stdout);
        }
    }
    return 0;
}
