// vantel::media::remux: stream copy. Writes the compressed audio (and video) of input files into
// a new container without decoding them. The synchronous entries run on the caller's thread,
// watch the control block's cancel flag (pause is not looked at) and report exactly one final
// state through the callback: (1, 1.0) for a complete copy, (2, 0.0) when canceled (also when
// the cancel ended a read with an error), (5, 0.0) on any failure, read and write errors and a
// cut input included. Nothing is thrown. The output is
// written under a temporary name and appears under its own name only when complete.
#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "core/controller.h"
#include "ffmpeg/av_ptr.h"
#include "media/media_settings.h"
#include "core/remux_state.h"
#include "media/video_data.h"

namespace vantel {
class thread_pool;

namespace media {
namespace remux {

// Copies the best audio stream of `input` into `output`, in the container that "output-format"
// names (an FFmpeg muxer short name; "mp4" when empty). With "embed-cover" = "1" an MP3 output
// keeps the input's cover picture. "metadata:<tag>" keys set container tags. `control` may be
// null; `picture` is not used.
void convert_audio_sync(const boost::shared_ptr<Controller::Impl>& control,
                        const std::string& input, const std::string& output,
                        const state_callback& notify, const media_settings_ptr& settings,
                        const boost::shared_ptr<video_data>& picture);
// As above over an input the caller has already opened and probed (`opened`, not yet read),
// so that the file is not probed twice; an empty `opened` opens `input`.
void convert_audio_sync(const boost::shared_ptr<Controller::Impl>& control,
                        const AVFormatContextPtr& opened, const std::string& input,
                        const std::string& output, const state_callback& notify,
                        const media_settings_ptr& settings);

// The same work queued on the stream-copy pool; the handle steers it. Throws only when memory
// or threads run out.
[[nodiscard]] boost::shared_ptr<Controller> remux_async(const std::string& video_path,
                                                        const std::string& audio_path,
                                                        const std::string& output,
                                                        const state_callback& notify,
                                                        const media_settings_ptr& settings);
[[nodiscard]] boost::shared_ptr<Controller> convert_audio_async(
    const std::string& input, const std::string& output, const state_callback& notify,
    const media_settings_ptr& settings, const boost::shared_ptr<video_data>& picture);

}  // namespace remux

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

[[nodiscard]] std::string describe_audio_input(const std::string& input,
                                               const std::string& output);
[[nodiscard]] std::string describe_remux_inputs(const remux_input_files& inputs,
                                                const std::string& output);
// b * tb_b - a * tb_a in seconds.
[[nodiscard]] double rescale_pts_delta(std::int64_t a, std::int64_t b, AVRational tb_a,
                                       AVRational tb_b);
void call_notify(const remux::state_callback& notify, remux::State state, double value);
// max(1, n - 1) threads for n online processors; made on first use.
[[nodiscard]] thread_pool& get_remux_pool();

}  // namespace details
}  // namespace media
}  // namespace vantel
