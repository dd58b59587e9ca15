// Converts files through vantel::media::convert_video_to_audio, all queued at once on the
// converter pool, and waits for every final report.
//
//   convert_bench <preset> <audio-bitrate or 0> <output folder> <input>...
//
// Prints the pool size; exits 1 when a conversion does not end with "done".
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <boost/log/core.hpp>

#include "core/thread_pool.h"
#include "ffmpeg/convert/convert_video_to_audio.h"

namespace {

struct batch_state {
    std::mutex mutex;
    std::condition_variable ended;
    int remaining = 0;
    int failed = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s <preset> <audio-bitrate|0> <output folder> <input>...\n",
                     argv[0]);
        return 2;
    }
    // Log records would cost time the ffmpeg tool does not spend.
    boost::log::core::get()->set_logging_enabled(false);
    const std::string preset = argv[1];
    const int bit_rate = std::stoi(argv[2]);
    const std::filesystem::path folder = argv[3];
    const std::string extension = preset == "m4a" ? ".m4a" : "." + preset;

    batch_state state;
    state.remaining = argc - 4;
    std::vector<boost::shared_ptr<vantel::Controller>> handles;
    for (int i = 4; i < argc; ++i) {
        const auto settings = vantel::media_settings::create();
        settings->set("preset", preset);
        if (bit_rate > 0)
            settings->set<int>("audio-bitrate", bit_rate);
        const std::string output =
            (folder / std::filesystem::path(argv[i]).stem()).string() + extension;
        handles.push_back(vantel::media::convert_video_to_audio(
            argv[i], output,
            [&state](vantel::media::remux::State s, double) {
                if (s != vantel::media::remux::done && s != vantel::media::remux::canceled &&
                    s != vantel::media::remux::failed)
                    return;
                std::lock_guard<std::mutex> lock(state.mutex);
                state.failed += s != vantel::media::remux::done;
                --state.remaining;
                state.ended.notify_all();
            },
            settings, true, nullptr));
    }
    std::unique_lock<std::mutex> lock(state.mutex);
    state.ended.wait(lock, [&] { return state.remaining == 0; });
    std::printf("pool %zu\n",
                vantel::pool_size_leaving_one(sysconf(_SC_NPROCESSORS_ONLN)));
    return state.failed == 0 ? 0 : 1;
}
