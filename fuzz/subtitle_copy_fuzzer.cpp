// Stream-copies arbitrary bytes as the sound and the subtitle file of one copy, into MP4 and
// into Matroska, as a container with subtitle streams or a SubRip or WebVTT file is copied. A
// broken input may be left out or fail the copy; crashes, leaks, sanitizer reports, a second
// final report, a failed copy that leaves a file behind, a finished Matroska copy that does
// not open and a Matroska cue longer than every cue of the input are findings.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <boost/log/core.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "core/errors.h"
#include "ffmpeg/convert/input_probe.h"
#include "ffmpeg/convert/stream_copy_internal.h"
#include "ffmpeg/ff_routines.h"
#include "fuzz_support.h"

namespace {

namespace fs = std::filesystem;
using namespace vantel::media;

// The fuzzer's own folder; the input and the outputs of one run.
const fs::path& work_folder() {
    static const fs::path folder = [] {
        std::string name = (fs::temp_directory_path() / "subtitle_copy_fuzzer.XXXXXX").string();
        fuzzing::require(::mkdtemp(name.data()) != nullptr, "a folder to work in");
        return fs::path(name);
    }();
    return folder;
}

void remove_work_folder() {
    std::error_code ignored;
    fs::remove_all(work_folder(), ignored);
}

std::ptrdiff_t files_in(const fs::path& folder) {
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
}

// The longest cue of `path` in milliseconds, 0 without any: of the subtitle stream the copy
// takes from it (`input`), read as the copy reads it, or of every subtitle stream.
std::int64_t longest_cue(const std::string& path, bool input) {
    const AVFormatContextPtr context =
        details::dt_av_open_input_file(path.c_str(), nullptr, nullptr);
    details::dt_av_find_stream_info(context.get());
    const AVCodec* decoder = nullptr;
    const int taken =
        av_find_best_stream(context.get(), AVMEDIA_TYPE_SUBTITLE, -1, -1, &decoder, 0);
    // The copy reads its subtitle file with the other streams discarded. Matroska's reader
    // skips a discarded track's blocks unread, but gives up the rest of a cluster at a block
    // of a read track whose frame sizes are broken: reading every stream would miss the cues
    // after such a block, which the copy finds and keeps.
    if (input && taken >= 0)
        discard_streams_except(context.get(), {taken});
    const AVPacketPtr packet = details::dt_av_create_packet();
    std::int64_t longest = 0;
    while (av_read_frame(context.get(), packet.get()) >= 0) {
        const AVStream* stream = context->streams[packet->stream_index];
        if (input ? packet->stream_index == taken
                  : stream->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE)
            longest =
                std::max(longest, av_rescale_q(packet->duration, stream->time_base, {1, 1000}));
        av_packet_unref(packet.get());
    }
    return longest;
}

void copy_into(const std::string& input, const std::string& format) {
    const fs::path output = work_folder() / "out";
    int reports = 0;
    remux::State final_state = remux::unknown;
    const remux::state_callback notify = [&](remux::State state, double) {
        ++reports;
        final_state = state;
    };
    // Sound is optional: a subtitle file has none.
    const details::remux_input_files inputs({}, input, {{input, "eng"}}, 1);
    details::remux(nullptr, inputs, output.string(), notify,
                   vantel::media_settings::create()->set("output-format", format));

    fuzzing::require(reports == 1, "one final report");
    fuzzing::require(final_state == remux::done || final_state == remux::failed, "done or failed");
    const bool written = fs::exists(output);
    fuzzing::require(written == (final_state == remux::done), "an output only when done");
    // The input, and the output when done: no temporary file stays.
    fuzzing::require(files_in(work_folder()) == (written ? 2 : 1), "no leftovers");
    // Matroska keeps each cue's length as given (MP4 stretches a cue without one to the next).
    if (written && format == "matroska") {
        std::int64_t longest_copied = 0;
        try {
            longest_copied = longest_cue(output.string(), false);
        } catch (const vantel::errors::dt_error&) {
            fuzzing::require(false, "a finished copy opens");
        }
        fuzzing::require(longest_copied <= longest_cue(input, true) + 1,
                         "no cue longer than the input's longest");
    }
    std::error_code ignored;
    fs::remove(output, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The SDK sets FFmpeg's log level once, on first use: that comes first.
    details::dt_av_register_all();
    av_log_set_level(AV_LOG_QUIET);
    // The copy's log lines would drown the fuzzer's output.
    boost::log::core::get()->set_logging_enabled(false);
    work_folder();
    std::atexit(remove_work_folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input = (work_folder() / "input").string();
    {
        std::ofstream file(input, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    copy_into(input, "mp4");
    copy_into(input, "matroska");
    return 0;
}
