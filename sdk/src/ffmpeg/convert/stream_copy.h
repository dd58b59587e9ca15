// vantel::media::remux: stream copy. Writes the compressed audio (and video) of input files into
// a new container without decoding them; text subtitles from subtitle files are re-encoded for
// the container. The synchronous entries run on the caller's thread,
// watch the control block's cancel flag (pause is not looked at) and report exactly one final
// state through the callback: (1, 1.0) for a complete copy, (2, 0.0) when canceled (also when
// the cancel ended a read with an error), (5, 0.0) on any failure, read and write errors and a
// cut input included. Nothing is thrown. The output is
// written under a temporary name and appears under its own name only when complete.
#pragma once

#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "core/controller.h"
#include "ffmpeg/av_ptr.h"
#include "media/media_settings.h"
#include "core/remux_state.h"
#include "media/video_data.h"

namespace vantel {
namespace media {
namespace details {

// A subtitle file for the copy, and the language its output stream is tagged with.
struct remux_subtitle_entry {
    std::string path;
    std::string language;  // the "language" tag; empty: "und"
};

}  // namespace details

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
// As above, with the text subtitles of `subtitles` re-encoded into the output: as mov_text
// when "output-format" is "mp4" (or empty), as ASS when it is "matroska"; other containers get
// none. A subtitle file that cannot be read or holds no text subtitle (a picture subtitle) is
// left out; the copy goes on without it. With `allow_missing_audio` non-zero an audio file
// without sound is copied without it instead of failing.
[[nodiscard]] boost::shared_ptr<Controller> remux_async(
    const std::string& video_path, const std::string& audio_path,
    const std::vector<details::remux_subtitle_entry>& subtitles, const std::string& output,
    const media_settings_ptr& settings, const state_callback& notify, int allow_missing_audio);
[[nodiscard]] boost::shared_ptr<Controller> convert_audio_async(
    const std::string& input, const std::string& output, const state_callback& notify,
    const media_settings_ptr& settings, const boost::shared_ptr<video_data>& picture);

}  // namespace remux

}  // namespace media
}  // namespace vantel
