// Helpers of the output tests: generated sine audio, a scratch folder and an ffprobe reader.
#pragma once

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "media/audio_data.h"
#include "media/audio_format.h"
#include "ffmpeg/tests/media_test_support.h"

namespace vantel {
namespace media {
namespace test {

// `frames` frames of a 440 Hz sine under white noise in `format` (S16 or FLTP), a little quieter
// per channel. The noise keeps rate-controlled encoders from reaching their target with a few
// bits, as they would on a bare sine.
inline audio_data_ptr make_sine(const audio_format& format, int frames, int first_frame) {
    const int channels = format.channels();
    const bool planar = format.sample_format() == dt_sample_fltp;
    const auto bytes = static_cast<size_t>(format.bytes_for_samples(static_cast<unsigned>(frames)));
    std::vector<std::uint8_t> block(bytes);
    for (int i = 0; i < frames; ++i) {
        const double v = std::sin(2 * M_PI * 440.0 * (first_frame + i) / format.sample_rate());
        for (int c = 0; c < channels; ++c) {
            // A hash of the frame and channel, so every block of a stream continues the noise.
            std::uint32_t h = static_cast<std::uint32_t>(first_frame + i) * 2654435761U + c * 40503U;
            h ^= h >> 15;
            h *= 2246822519U;
            h ^= h >> 13;
            const double noise = (h % 20001) / 10000.0 - 1.0;
            const double sample = v * (0.4 - 0.05 * c) + 0.3 * noise;
            if (planar) {
                const float f = static_cast<float>(sample);
                std::memcpy(&block[(static_cast<size_t>(c) * frames + i) * 4], &f, 4);
            } else {
                const auto s = static_cast<std::int16_t>(sample * 32767);
                std::memcpy(&block[(static_cast<size_t>(i) * channels + c) * 2], &s, 2);
            }
        }
    }
    return boost::make_shared<audio_data_common>(&format, block.data(), bytes, dt_buffer_copy);
}

// A fresh folder under the build tree's test data (beside the generated clips, so they can be
// hard-linked into it), removed with the object.
class scratch_dir : public testing_support::temp_dir {
public:
    scratch_dir() : temp_dir(boost::filesystem::path(SONVEX_TEST_DATA_DIR) / "output") {}
};

// ffprobe's JSON report: streams, format, and with `packets_and_frames` an array
// "packets_and_frames" of every packet's size and every decoded frame's sample count, told apart
// by "type".
inline nlohmann::json probe(const std::string& path, bool packets_and_frames = false) {
    std::string options = "-show_streams -show_format";
    if (packets_and_frames)
        options += " -show_entries packet=stream_index,size:frame=stream_index,nb_samples";
    return testing_support::ffprobe_json(path, options);
}

}  // namespace test
}  // namespace media
}  // namespace vantel
