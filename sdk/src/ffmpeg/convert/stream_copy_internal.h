// Stream copy's inner steps, shared by its own translation units and its tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ffmpeg/convert/stream_copy.h"

namespace vantel {
class thread_pool;

namespace media {
namespace details {

struct remux_input_files {
    remux_input_files() = default;
    remux_input_files(std::string video, std::string audio,
                      std::vector<remux_subtitle_entry> subtitle_files, int allow_missing)
        : video_path(std::move(video)),
          audio_path(std::move(audio)),
          subtitles(std::move(subtitle_files)),
          allow_missing_audio(allow_missing) {}

    std::string video_path;                     // best video stream copied; empty: none
    std::string audio_path;                     // best audio stream copied; empty: none
    std::vector<remux_subtitle_entry> subtitles;  // re-encoded, in this order
    int allow_missing_audio = 0;  // non-zero: an audio file without audio is no failure
    AVFormatContextPtr audio_input;  // opened and probed `audio_path`, or empty
};

// One subtitle file on its way into the output, re-encoded as text. Used by the copy's thread
// only. The constructor never throws for a file it cannot use: the context is then not usable
// and the copy leaves it out.
struct SubtitleEncodingContext {
    enum mode : int { mp4_mov_text = 0, matroska_ass = 1 };

    // `width` x `height`: the picture the subtitles go with (0 x 0 without a video).
    SubtitleEncodingContext(const remux_subtitle_entry& entry, const std::string& language,
                            int width, int height, int mode);

    std::string language;
    int mode;  // the output container's: what it encodes to and what it stores
    AVFormatContextPtr input;
    AVCodecContextPtr decoder;
    AVCodecContextPtr encoder;
    int stream_index = -1;                 // the subtitle stream in `input`
    const AVCodec* encoder_codec = nullptr;  // mov_text or ASS
    std::vector<std::uint8_t> output_buffer;  // receives each encoded subtitle
    bool usable = false;
    AVStream* output_stream = nullptr;  // owned by the output context
    bool ended = false;
    bool failed = false;
    // The last cue written, in the output stream's time base: MP4's writer places the next
    // sample after it.
    bool wrote_cue = false;
    std::int64_t last_cue_start = 0;
    std::int64_t last_cue_end = 0;

    [[nodiscard]] bool active() const { return usable && output_stream && !ended && !failed; }
};
using SubtitleEncodingContextPtr = boost::shared_ptr<SubtitleEncodingContext>;

// Gives `out` the disposition (default, forced, ...) and a copy of the side data of `in`, the
// stream whose packets it carries; false when memory runs out.
[[nodiscard]] bool copy_stream_marks(const AVStream* in, AVStream* out);
// Gives `context` its stream in `output`; false (and the context unusable) when none is made.
bool add_subtitle_stream(AVFormatContext* output, SubtitleEncodingContext& context);
// Reads, decodes and re-encodes the next subtitle of `context` and writes it. A cue that ends
// before it starts, lasts longer than the output container stores, or starts further after the
// sample before it than the container stores, is left out (logged). A read or decoding failure
// only ends the context (logged); the result is negative when the output refused the packet, 1
// when a cue was written, else 0.
[[nodiscard]] int write_next_subtitle(AVFormatContext* output, SubtitleEncodingContext& context);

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
// max(1, n - 1) threads for n online processors; made on first use.
[[nodiscard]] thread_pool& get_remux_pool();

}  // namespace details
}  // namespace media
}  // namespace vantel
