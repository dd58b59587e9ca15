/*
 * Checks that ff_video_data wraps a frame from dt_create_picture without copying, reports the
 * packed size of its visible planes, and that clone makes a separate copy holding the same visible
 * pixels. A table of three formats at odd and even sizes drives one parameterised test. A second
 * test checks the error raised when a picture of width zero is asked for.
 */
#include "ffmpeg/ff_video_data.h"

#include <gtest/gtest.h>

#include <cstring>

#include <boost/exception/get_error_info.hpp>

#include "core/errors.h"
#include "ffmpeg/ff_picture.h"

namespace vantel::media {
namespace {

struct picture_row {
    dt_pixel_format_t format;
    int width;
    int height;
    int packed_size;
};

void PrintTo(const picture_row& r, std::ostream* out) {
    *out << r.format << ' ' << r.width << 'x' << r.height;
}

class PictureCopy : public testing::TestWithParam<picture_row> {};

TEST_P(PictureCopy, CloneIsDeepAndKeepsEveryPixel) {
    const picture_row& r = GetParam();
    const AVFramePtr frame = dt_create_picture(r.format, r.width, r.height);
    // Rows per plane: the chroma planes of the 4:2:0 formats have half the rows, rounded up, so
    // height 9 gives 5. For rgb24 only plane 0 exists, and the loops stop at the first null plane.
    const int lines[] = {r.height, (r.height + 1) / 2, (r.height + 1) / 2};
    // A distinct value per plane and row shows misplaced lines.
    for (int plane = 0; plane < 3 && frame->data[plane]; ++plane)
        for (int y = 0; y < lines[plane]; ++y)
            std::memset(frame->data[plane] + y * frame->linesize[plane], plane * 50 + y % 50,
                        static_cast<std::size_t>(frame->linesize[plane]));

    const auto picture = boost::make_shared<ff_video_data>(frame, r.width, r.height, r.format);
    // planes_count is 4 for every format in the table, packed or planar alike.
    EXPECT_EQ(picture->planes_count(), 4);
    EXPECT_EQ(picture->size(), r.packed_size);
    EXPECT_EQ(picture->data(), frame->data[0]);

    const video_data_ptr copy = picture->clone();
    EXPECT_EQ(copy->planes_count(), 4);
    EXPECT_EQ(copy->size(), r.packed_size);
    EXPECT_EQ(copy->width(), r.width);
    EXPECT_EQ(copy->pixel_format(), r.format);
    EXPECT_NE(copy->data(), picture->data());
    // Only the visible bytes of each row are compared, because line sizes may include padding that
    // clone need not keep; an rgb24 row holds three bytes per pixel.
    const int bytes[] = {r.format == dt_pix_fmt_rgb24 ? r.width * 3 : r.width, (r.width + 1) / 2,
                         (r.width + 1) / 2};
    for (std::size_t plane = 0; plane < 3 && picture->plane_data(plane); ++plane)
        for (int y = 0; y < lines[plane]; ++y)
            ASSERT_EQ(std::memcmp(copy->plane_data(plane) + y * copy->line_size(plane),
                                  picture->plane_data(plane) + y * picture->line_size(plane),
                                  static_cast<std::size_t>(bytes[plane])),
                      0)
                << "plane " << plane << " line " << y;
    // A plane index beyond the planes gives a null pointer rather than failing.
    EXPECT_EQ(copy->plane_data(8), nullptr);
}

// packed_size counts visible bytes only: yuv420p at 31x9 has a 31x9 luma plane and two 16x5 chroma
// planes, 279 + 160 = 439 bytes, and yuvj420p at 64x36 gives 2304 + 2 x 576 = 3456.
INSTANTIATE_TEST_SUITE_P(Table, PictureCopy,
                         testing::Values(picture_row{dt_pix_fmt_rgb24, 33, 17, 33 * 17 * 3},
                                         picture_row{dt_pix_fmt_yuvj420p, 64, 36, 64 * 36 * 3 / 2},
                                         picture_row{dt_pix_fmt_yuv420p, 31, 9, 31 * 9 + 2 * 16 * 5}));

TEST(Picture, InvalidSizeIsReportedWithTheFunctionName) {
    try {
        (void)dt_create_picture(dt_pix_fmt_rgb24, 0, 10);
        FAIL() << "no exception";
    } catch (const errors::unexpected& e) {
        // The error carries the allocating function's name and a positive errno as boost error
        // info.
        const char* const* function = boost::get_error_info<boost::errinfo_api_function>(e);
        ASSERT_NE(function, nullptr);
        EXPECT_STREQ(*function, "avpicture_alloc");
        ASSERT_NE(boost::get_error_info<boost::errinfo_errno>(e), nullptr);
        EXPECT_GT(*boost::get_error_info<boost::errinfo_errno>(e), 0);
    }
}

}  // namespace
}  // namespace vantel::media
