// Stream copy's inner steps, shared by its own translation units and its tests.
#pragma once

#include <cstdint>
#include <string>

#include "ffmpeg/convert/stream_copy.h"

namespace vantel {
class thread_pool;

namespace media {
namespace details {

struct remux_input_files {
    std::string video_path;         // best video stream copied; empty: none
    std::string audio_path;         // best audio stream copied; empty: none
    int allow_missing_audio = 0;    // non-zero: an audio file without audio is no failure
    AVFormatContextPtr audio_input;  // opened and probed `audio_path`, or empty
};

// The frames around the copy: log lines, every exception caught and reported as (5, 0.0).
void remux(const boost::shared_ptr<Controller::Impl>& control, const remux_input_files& inputs,
           const std::string& output, const remux::state_callback& notify,
           const media_settings_ptr& settings);
// As remux, and marks the control block running, then finished.
void remux_work(const boost::shared_ptr<Controller::Impl>& control,
                const remux_input_files& inputs, const std::string& output,
                const remux::state_callback& notify, const media_settings_ptr& settings);
// The copy itself; returns 1, 2 or 5 and may throw what opening an input throws.
[[nodiscard]] remux::State do_remux(Controller::Impl* control, const remux_input_files& inputs,
                                    const std::string& output,
                                    const media_settings_ptr& settings);

[[nodiscard]] std::string describe_remux_inputs(const remux_input_files& inputs,
                                                const std::string& output);
// b * tb_b - a * tb_a in seconds.
[[nodiscard]] double rescale_pts_delta(std::int64_t a, std::int64_t b, AVRational tb_a,
                                       AVRational tb_b);
// max(1, n - 1) threads for n online processors; made on first use.
[[nodiscard]] thread_pool& get_remux_pool();

}  // namespace details
}  // namespace media
}  // namespace vantel
