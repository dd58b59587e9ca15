/*
 * Tests the picture converter by building two-colour pictures in RGB24 or YUV420P and converting
 * them to RGB24 at another size with bicubic scaling. Each result is checked for its size and
 * format, and for the colour at points well inside each half. One converter is also fed pictures
 * of another size and format, then a null picture. A zero source size must make creation fail with
 * an error naming sws_getContext.
 */
#include "ffmpeg/swscale_picture_convert.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

#include <boost/exception/get_error_info.hpp>

extern "C" {
#include <libswscale/swscale.h>
}

#include "ffmpeg/ff_picture.h"
#include "ffmpeg/ff_video_data.h"

namespace vantel::media {
namespace {

// Channels run 0 to 255, the range of one RGB24 byte.
struct rgb {
    int r, g, b;
};
constexpr rgb red{255, 0, 0};
constexpr rgb blue{0, 0, 255};
constexpr rgb green{0, 255, 0};

// BT.601 limited range, which swscale assumes for YUV420P without other hints.
void to_yuv(rgb c, int& y, int& u, int& v) {
    // The casts truncate. For red, y = 16 + 65.481 = 81.48, so 81; u = 128 - 37.797, so 90; v =
    // 128 + 112 = 240.
    y = static_cast<int>(16 + (65.481 * c.r + 128.553 * c.g + 24.966 * c.b) / 255);
    u = static_cast<int>(128 + (-37.797 * c.r - 74.203 * c.g + 112.0 * c.b) / 255);
    v = static_cast<int>(128 + (112.0 * c.r - 93.786 * c.g - 18.214 * c.b) / 255);
}

// Left half `left`, right half `right`.
video_data_ptr two_colour_picture(dt_pixel_format_t format, int width, int height, rgb left,
                                  rgb right) {
    AVFramePtr frame = dt_create_picture(format, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // For width 35, width / 2 is 17, so columns 0 to 16 take `left` and 17 to 34 take
            // `right`.
            const rgb c = x < width / 2 ? left : right;
            if (format == dt_pix_fmt_rgb24) {
                // Rows are reached through linesize rather than 3 * width, so any padding at a
                // row's end is skipped.
                std::uint8_t* p = frame->data[0] + y * frame->linesize[0] + 3 * x;
                p[0] = static_cast<std::uint8_t>(c.r);
                p[1] = static_cast<std::uint8_t>(c.g);
                p[2] = static_cast<std::uint8_t>(c.b);
                continue;
            }
            int Y, U, V;
            to_yuv(c, Y, U, V);
            frame->data[0][y * frame->linesize[0] + x] = static_cast<std::uint8_t>(Y);
            // Chroma is stored at half resolution in both directions, so several pixels write the
            // same sample and the last one wins. At width 35, chroma column 8 is written by x = 16
            // and then x = 17, so it ends with the right colour.
            frame->data[1][y / 2 * frame->linesize[1] + x / 2] = static_cast<std::uint8_t>(U);
            frame->data[2][y / 2 * frame->linesize[2] + x / 2] = static_cast<std::uint8_t>(V);
        }
    return boost::make_shared<ff_video_data>(frame, width, height, format);
}

void expect_colour(const video_data& picture, int x, int y, rgb c) {
    const std::uint8_t* p = picture.plane_data(0) + y * picture.line_size(0) + 3 * x;
    // The tolerance of 6 per channel allows for the truncation in to_yuv and for bicubic
    // filtering. Only plane 0 is read, as packed RGB.
    EXPECT_LE(std::abs(p[0] - c.r), 6) << "red at " << x << ',' << y;
    EXPECT_LE(std::abs(p[1] - c.g), 6) << "green at " << x << ',' << y;
    EXPECT_LE(std::abs(p[2] - c.b), 6) << "blue at " << x << ',' << y;
}

struct scale_row {
    const char* name;
    dt_pixel_format_t format;
    int width, height;
    int out_width, out_height;
};

void PrintTo(const scale_row& r, std::ostream* out) { *out << r.name; }

class PictureScale : public testing::TestWithParam<scale_row> {};

TEST_P(PictureScale, ScalesToRgbAndKeepsTheHalves) {
    const scale_row& r = GetParam();
    const picture_convert_ptr convert = picture_convert::create(
        r.width, r.height, r.format, r.out_width, r.out_height, dt_pix_fmt_rgb24, SWS_BICUBIC);
    const video_data_ptr out = convert->convert(two_colour_picture(r.format, r.width, r.height, red, blue));
    ASSERT_EQ(out->width(), r.out_width);
    ASSERT_EQ(out->height(), r.out_height);
    EXPECT_EQ(out->pixel_format(), dt_pix_fmt_rgb24);
    // The size is tightly packed, for example 160 * 90 * 3 = 43200.
    EXPECT_EQ(out->size(), r.out_width * r.out_height * 3);
    // Points at 1/8 and 7/8 of the width lie away from the middle, where bicubic blends the
    // halves. For 160x90 they are (20,45) and (140,89), the last row.
    expect_colour(*out, r.out_width / 8, r.out_height / 2, red);
    expect_colour(*out, r.out_width * 7 / 8, r.out_height - 1, blue);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PictureScale,
    testing::Values(scale_row{"hd_yuv_to_thumbnail", dt_pix_fmt_yuv420p, 1920, 1080, 160, 90},
                    scale_row{"rgb_down", dt_pix_fmt_rgb24, 640, 480, 64, 48},
                    scale_row{"odd_up", dt_pix_fmt_yuv420p, 35, 17, 70, 34}),
    [](const testing::TestParamInfo<scale_row>& info) { return info.param.name; });

TEST(PictureConvert, AdaptsToAPictureOfAnotherSizeOrFormat) {
    // The converter is made for 640x360 input, but its output stays 160x90. Columns 10 and 150
    // fall in the left and right halves.
    const picture_convert_ptr convert =
        picture_convert::create(640, 360, dt_pix_fmt_yuv420p, 160, 90, dt_pix_fmt_rgb24, SWS_BICUBIC);
    const video_data_ptr big =
        convert->convert(two_colour_picture(dt_pix_fmt_yuv420p, 1920, 1080, green, red));
    expect_colour(*big, 10, 45, green);
    expect_colour(*big, 150, 45, red);
    const video_data_ptr small =
        convert->convert(two_colour_picture(dt_pix_fmt_rgb24, 32, 18, blue, green));
    expect_colour(*small, 10, 45, blue);
    expect_colour(*small, 150, 45, green);
    // The first result stays as it was.
    expect_colour(*big, 10, 45, green);
    EXPECT_THROW((void)convert->convert(video_data_ptr()), errors::invalid_pointer);
}

TEST(PictureConvert, UnsupportedConversionNamesSwsGetContext) {
    try {
        (void)picture_convert::create(0, 0, dt_pix_fmt_yuv420p, 160, 90, dt_pix_fmt_rgb24,
                                      SWS_BICUBIC);
        FAIL() << "no exception";
    } catch (const picture_convert::error& e) {
        const char* const* function = boost::get_error_info<boost::errinfo_api_function>(e);
        ASSERT_NE(function, nullptr);
        EXPECT_STREQ(*function, "sws_getContext");
    }
}

}  // namespace
}  // namespace vantel::media
