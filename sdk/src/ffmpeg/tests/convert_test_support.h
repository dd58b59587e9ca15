// Helpers of the conversion tests: clips made on first use, what FFmpeg's tools say about the
// outputs, and a recorder of the states a conversion reports.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "media_test_support.h"
#include "output_test_support.h"
#include "core/remux_state.h"

namespace vantel {
namespace media {
namespace test {

using vantel::test::media_path;
using vantel::test::run_command;
using vantel::test::shell_quote;

// A clip made here with `ffmpeg_inputs` (everything before the output name) unless it exists;
// written under a temporary name, so test programs running side by side never read half a clip.
// The first clip made stands: a program beside this one may have read it already, and a second
// encode differs from it (the noise is random), so a copy of it no longer matched the source.
inline std::string conversion_clip(const std::string& name, const std::string& ffmpeg_args) {
    const std::filesystem::path folder = std::filesystem::path(SONVEX_TEST_DATA_DIR) / "convert";
    const std::filesystem::path path = folder / name;
    if (std::filesystem::exists(path))
        return path.string();
    std::filesystem::create_directories(folder);
    const std::string tmp =
        (folder / ("tmp" + std::to_string(::getpid()) + "_" + name)).string();
    run_command("ffmpeg -nostdin -hide_banner -loglevel error -y " + ffmpeg_args + " " +
                shell_quote(tmp));
    std::error_code taken;
    std::filesystem::create_hard_link(tmp, path, taken);
    if (taken && !std::filesystem::exists(path))
        std::filesystem::rename(tmp, path);  // a file system without links
    else
        std::filesystem::remove(tmp);
    return path.string();
}

// H.264 and AAC at 128k; noise under the tone makes the encoder spend the whole rate.
inline std::string h264_aac_128k() {
    return conversion_clip(
        "h264_aac_128k.mp4",
        "-f lavfi -i testsrc2=size=320x180:rate=25:duration=3 "
        "-f lavfi -i \"sine=frequency=440:sample_rate=44100:duration=3,"
        "aformat=channel_layouts=stereo[s];anoisesrc=color=pink:amplitude=0.2:duration=3:"
        "sample_rate=44100,aformat=channel_layouts=stereo[n];[s][n]amix\" "
        "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 128k -shortest");
}

// 10 s of H.264 and AAC at 128k, long enough to outgrow a few KiB of free space. The index is
// in front, so opening the file reads only its first few KiB.
inline std::string h264_aac_10s() {
    return conversion_clip(
        "h264_aac_10s_faststart.mp4",
        "-f lavfi -i testsrc2=size=160x90:rate=25:duration=10 "
        "-f lavfi -i \"sine=frequency=440:sample_rate=44100:duration=10,"
        "aformat=channel_layouts=stereo[s];anoisesrc=color=pink:amplitude=0.2:duration=10:"
        "sample_rate=44100,aformat=channel_layouts=stereo[n];[s][n]amix\" "
        "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 128k -shortest "
        "-movflags +faststart");
}

// Matroska whose sound (8 s of AAC) ends before its picture (10 s of H.264).
inline std::string mkv_short_audio() {
    return conversion_clip("h264_10s_aac_8s.mkv",
                           "-f lavfi -i testsrc2=size=160x90:rate=25:duration=10 "
                           "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=8 "
                           "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 96k");
}

// WebM whose sound (9 s of Opus) ends before its picture (10 s of VP8).
inline std::string webm_short_audio() {
    return conversion_clip("vp8_10s_opus_9s.webm",
                           "-f lavfi -i testsrc2=size=160x90:rate=25:duration=10 "
                           "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=9 "
                           "-c:v libvpx -deadline realtime -b:v 200k -c:a libopus -b:a 64k");
}

// Names in `folder`, sorted.
inline std::vector<std::string> folder_names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// md5 of the first audio stream's packets as stored, so a stream copy must match its source.
inline std::string audio_packets_md5(const std::string& path) {
    return run_command("ffmpeg -nostdin -v error -i " + shell_quote(path) +
                       " -map 0:a:0 -c copy -f md5 -");
}

// Peak level in dBFS of the last `seconds` of the decoded sound.
inline double tail_peak_db(const std::string& path, double seconds) {
    const std::string log = run_command(
        "ffmpeg -nostdin -hide_banner -sseof -" + std::to_string(seconds) + " -i " +
        shell_quote(path) + " -map 0:a:0 -af volumedetect -f null - 2>&1");
    const auto at = log.find("max_volume:");
    if (at == std::string::npos)
        return -1000.0;
    return std::stod(log.substr(at + 11));
}

// Every report of one conversion, in order, with a wait for the final one. Wait for the task
// (Controller::wait) before the recorder goes, so no report is still on its way.
class report_recorder {
public:
    struct report {
        remux::State state;
        double value;
        std::chrono::steady_clock::time_point at;
    };

    [[nodiscard]] remux::state_callback callback() {
        return [this](remux::State state, double value) {
            // Notified under the lock: a test may destroy the recorder as soon as it wakes.
            std::lock_guard<std::mutex> lock(mutex_);
            reports_.push_back({state, value, std::chrono::steady_clock::now()});
            changed_.notify_all();
        };
    }

    // Waits until a report matching `state` arrives; false after `timeout`.
    bool wait_for(remux::State state, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            for (const report& r : reports_)
                if (r.state == state)
                    return true;
            return false;
        });
    }

    bool wait_final(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return final_count_locked() > 0; });
    }

    [[nodiscard]] std::vector<report> reports() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return reports_;
    }

    // The reports that end a conversion: 1, 2 and 5.
    [[nodiscard]] std::vector<report> finals() const {
        std::vector<report> result;
        for (const report& r : reports())
            if (r.state == remux::done || r.state == remux::canceled || r.state == remux::failed)
                result.push_back(r);
        return result;
    }

private:
    int final_count_locked() const {
        int n = 0;
        for (const report& r : reports_)
            n += r.state == remux::done || r.state == remux::canceled || r.state == remux::failed;
        return n;
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<report> reports_;
};

}  // namespace test
}  // namespace media
}  // namespace vantel
