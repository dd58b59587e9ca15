/*
 * Turns each RGB24 picture into one binary PPM image: the header "P<format>\n<w> <h>\n255\n"
 * followed by h rows of w*3 bytes taken from plane 0, with any row padding dropped. Each image
 * becomes a packet in a first-in, first-out queue that pop() drains one packet at a time. open()
 * prepares nothing.
 */
#include "pipeline/ppm_encoder.h"

#include <cstring>
#include <string>

#include "media/common_media_packet2.h"
#include "media/media_data_timed.h"
#include "media/setting_keys.h"
#include "media/video_data.h"

namespace vantel {
namespace media {

ppm_encoder_impl::ppm_encoder_impl(const media_settings_ptr& settings) {
    if (!settings)
        return;
    // Settings are read once here; a missing key takes the given default.
    format_ = settings->get<int>(setting_keys::picture_format, 6);
    width_ = settings->get<int>(setting_keys::width, 0);
    height_ = settings->get<int>(setting_keys::height, 0);
    line_size_ = settings->get<int>("line_size", 0);
}

ppm_encoder_impl::ppm_encoder_impl() = default;

void ppm_encoder_impl::open() {}

void ppm_encoder_impl::push(const video_data* picture) {
    if (!picture)
        return;
    // A configured 0 means using the picture's own value, so a width of 0 copies the full width.
    const int w = width_ != 0 ? width_ : picture->width();
    const int h = height_ != 0 ? height_ : picture->height();
    const int line = line_size_ != 0 ? line_size_ : picture->line_size(0);
    // Every row read must lie inside the picture's first plane.
    const std::int64_t row_bytes = std::int64_t{w} * 3;
    const std::int64_t plane_bytes = std::int64_t{picture->line_size(0)} * picture->height();
    // Example: a 4x2 picture with line size 16 gives row_bytes 12 and plane_bytes 32. A configured
    // line of 16 needs 16*1+12=28, which passes, while 24 needs 36>32 and throws.
    if (picture->pixel_format() != dt_pix_fmt_rgb24 || w <= 0 || h <= 0 ||
        w > picture->width() || h > picture->height() || line < row_bytes ||
        picture->line_size(0) < std::int64_t{picture->width()} * 3 ||
        std::int64_t{line} * (h - 1) + row_bytes > plane_bytes)
        BOOST_THROW_EXCEPTION(video_encoder_queue::error("invalid video format"));

    // Example: format 6 and size 4x2 give "P6\n4 2\n255\n", 11 bytes, so length is 11+24=35.
    const std::string header = "P" + std::to_string(format_) + "\n" + std::to_string(w) + " " +
                               std::to_string(h) + "\n255\n";
    const size_t length = header.size() + static_cast<size_t>(row_bytes) * h;
    // image_ may be longer from an earlier, larger picture; only the first `length` bytes are
    // passed to the packet.
    if (image_.size() < length)
        image_.resize(length);
    std::memcpy(image_.data(), header.data(), header.size());
    const std::uint8_t* source = picture->plane_data(0);
    // Each row is copied on its own so the padding between row_bytes and line is left out.
    for (int r = 0; r < h; ++r)
        std::memcpy(image_.data() + header.size() + static_cast<size_t>(row_bytes) * r,
                    source + static_cast<std::ptrdiff_t>(line) * r, static_cast<size_t>(row_bytes));

    const auto packet = make_common_media_packet2();
    packet->properties->set_data(image_.data(), length, dt_buffer_copy);
    packet->properties->set_media_type(0);
    // The queue has no limit; every push adds one packet until pop() removes it.
    packets_.push_back(packet);
}

void ppm_encoder_impl::push_timed(const media_data_timed<video_data>* picture) {
    if (picture)
        push(picture->data.get());
}

media_packet_ptr ppm_encoder_impl::pop() {
    // An empty queue gives an empty pointer rather than throwing.
    if (packets_.empty())
        return {};
    media_packet_ptr packet = packets_.front();
    packets_.pop_front();
    return packet;
}

}  // namespace media
}  // namespace vantel
