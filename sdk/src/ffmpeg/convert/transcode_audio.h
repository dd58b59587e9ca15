// The transcoding run: decodes the input's first audio stream in one-second blocks, encodes it
// for the requested preset and writes it, with a cover picture for MP3, into the output file.
#pragma once

#include <string>

#include <boost/shared_ptr.hpp>

#include "core/controller.h"
#include "ffmpeg/convert/convert_presets.h"
#include "ffmpeg/convert/input_probe.h"
#include "media/media_settings.h"
#include "core/remux_state.h"
#include "media/video_data.h"

namespace vantel {
namespace media {

// Runs on the caller's thread and returns 1 (done), 2 (canceled, also when the cancel ended a
// read with an error) or 5 (failed); never throws.
// Between blocks it takes pause, resume and cancel requests from `control` (not null),
// reporting 3 with 0.0 when it pauses and 4 with 1.0 when it resumes; after every block it
// reports 0 with the fraction done, which stays within [0, 1] and never goes back. The final
// state is left to the caller to report. `settings` is the run's own map and is changed: a
// "preset" ("mp3", "ogg", "m4a"; any other text fails) fills in "audio-codec" (FFmpeg's
// experimental "vorbis" is replaced by "libvorbis"), "media-format", "embed-cover" and
// "audio-bitrate"; "same-audio-bitrate" sets "audio-bitrate" to same_audio_bitrate of the
// source, its rate taken as 0 when unknown. The encoder lowers a rate it cannot take. `notify`
// must have a target.
//
// The output is written under a temporary name and renamed to `output` only when complete, so
// a canceled or failed run leaves nothing under that name. `opened` is the input as the
// conversion job has already probed it; an empty one makes the run open `input` itself.
[[nodiscard]] remux::State transcode_audio(const boost::shared_ptr<Controller::Impl>& control,
                                           const source_audio_info& source,
                                           const std::string& input, const std::string& output,
                                           const remux::state_callback& notify,
                                           const media_settings_ptr& settings,
                                           const video_data_ptr& cover,
                                           const probed_input& opened = {});

}  // namespace media
}  // namespace vantel
