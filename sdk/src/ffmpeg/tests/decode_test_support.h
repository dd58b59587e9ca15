// Test support for the decoding tests: what FFmpeg's own tools decode from a clip, and the
// packets of one stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/pointer_cast.hpp>

#include "ffmpeg/tests/media_test_support.h"
#include "pipeline/media_splitter.h"

namespace vantel {
namespace test {

inline std::int64_t probe_number(const std::string& path, const std::string& stream,
                                 const std::string& entry, const std::string& extra = "") {
    return std::stoll(run_command("ffprobe -v error " + extra + " -select_streams " + stream +
                                  " -show_entries stream=" + entry + " -of csv=p=0 " +
                                  shell_quote(path)));
}

// Sample frames the ffmpeg tool decodes from the first audio stream.
inline std::int64_t ffmpeg_decoded_frames(const std::string& path) {
    const std::int64_t channels = probe_number(path, "a:0", "channels");
    const std::int64_t bytes = std::stoll(run_command(
        "ffmpeg -v error -nostdin -i " + shell_quote(path) + " -map 0:a:0 -f f32le - | wc -c"));
    return bytes / (4 * channels);
}

// Pictures ffprobe decodes from the first video stream.
inline std::int64_t ffprobe_decoded_pictures(const std::string& path) {
    return probe_number(path, "v:0", "nb_read_frames", "-count_frames");
}

// Index of the first stream of `type` (0 video, 1 audio); -1 when there is none.
inline int first_stream(media::media_splitter& splitter, int type) {
    const auto count = splitter.file_info()->streams_count();
    for (std::uint32_t i = 0; i < count; ++i)
        if (splitter.get_stream_info(i)->decoder_info()->codec_type() == type)
            return static_cast<int>(i);
    return -1;
}

// Every packet of stream `index`, in file order.
inline std::vector<media::media_packet_ptr> read_stream(media::media_splitter& splitter,
                                                        int index) {
    std::vector<media::media_packet_ptr> packets;
    while (auto packet = splitter.read_packet())
        if (packet->stream_index() == index)
            packets.push_back(packet);
    return packets;
}

}  // namespace test
}  // namespace vantel
