// vantel::media::ppm_encoder_impl: the video encoder behind "vantel/ppm". Turns each RGB24
// picture into one binary portable-pixmap image (one packet); its packets suit the raw file
// writer behind the muxer name "vantel/ppm".
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "media/media_settings.h"
#include "pipeline/video_encoder_queue.h"

namespace vantel {
namespace media {

class ppm_encoder_impl : public video_encoder_queue::Impl {
public:
    // "format" (the digit after "P", default 6), "width", "height" and "line_size" (0, the
    // default, takes the picture's own value); a null map keeps the defaults.
    explicit ppm_encoder_impl(const media_settings_ptr& settings);
    ppm_encoder_impl();

    void open() override;
    // Throws video_encoder_queue::error ("invalid video format") for a picture that is not
    // RGB24 or that is too small for the configured width, height and line size.
    void push(const video_data* picture) override;
    // The time is not used; null does nothing (nothing is held back).
    void push_timed(const media_data_timed<video_data>* picture) override;
    [[nodiscard]] media_packet_ptr pop() override;

private:
    std::vector<std::uint8_t> image_;  // reused; grows, never shrinks
    std::deque<media_packet_ptr> packets_;
    int format_ = 6;
    int width_ = 0;
    int height_ = 0;
    int line_size_ = 0;
};

}  // namespace media
}  // namespace vantel
