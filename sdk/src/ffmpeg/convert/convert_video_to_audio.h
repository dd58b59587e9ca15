// vantel::media::convert_video_to_audio: the converter's front door. Queues the conversion of a
// video file's sound into an audio file and returns at once with the task's handle.
#pragma once

#include <cstddef>
#include <string>

#include <boost/shared_ptr.hpp>

#include "core/controller.h"
#include "media/media_settings.h"
#include "core/remux_state.h"
#include "media/video_data.h"

namespace vantel {
class thread_pool;

namespace media {

// The job runs on the converter pool (max(h, 2) - 1 threads for h online processors, made on
// the first call) or on `pool`, and either copies the audio stream unchanged, when the source
// already has the preset's codec, container and (within 16000) "audio-bitrate", or transcodes.
//
// `notify` (may be empty) is called on the pool thread, never twice at once for one job: zero
// or more 0 (progress, rising within [0, 1]), 3 (paused) and 4 (resumed), then exactly one of
// 1 (done, 1.0), 2 (canceled, 0.0) or 5 (failed, 0.0), made before the task is marked finished.
// Nothing the job meets escapes it. The output appears under `output` only on 1; on 2 and 5
// nothing is left under that name by the job, nor any temporary file. Cancel also ends a read
// that waits for data.
//
// Refused with 5 before anything is written: an input that is not a regular file (looked at
// without waiting, so a FIFO never blocks), and an output that is the input file under any
// name or link, or exists and is not a regular file (an empty file reserving the name is fine).
//
// `settings` is copied here: "preset" ("mp3", "ogg" or "m4a"; any other text fails),
// "audio-bitrate", "same-audio-bitrate", "embed-cover", "metadata:<tag>" and encoder or muxer
// options. `allow_copy` false forbids stream copy. `cover` is embedded in MP3 output when
// "embed-cover" is "1"; null takes a picture from the video.
//
// Throws only when memory runs out or the pool's threads cannot be started.
[[nodiscard]] boost::shared_ptr<Controller> convert_video_to_audio(
    const std::string& input, const std::string& output, const remux::state_callback& notify,
    const media_settings_ptr& settings, bool allow_copy, const video_data_ptr& cover);
[[nodiscard]] boost::shared_ptr<Controller> convert_video_to_audio(
    thread_pool& pool, const std::string& input, const std::string& output,
    const remux::state_callback& notify, const media_settings_ptr& settings, bool allow_copy,
    const video_data_ptr& cover);

// Cancels every job of the converter pool, queued or running, and waits until each has made
// its final report; the pool's threads are then joined. A later convert_video_to_audio starts
// the pool again. The application calls it before exit; never from a job or a callback. Jobs
// started while it runs are waited for, not canceled.
void shutdown_converter();

}  // namespace media
}  // namespace vantel
