#include "pipeline/media_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "log/debug_log.h"
#include "ffmpeg/tests/media_test_support.h"

namespace vantel {
namespace media {
namespace {

// The debug log goes to a file the tests read back.
class debug_log_environment : public testing::Environment {
public:
    void SetUp() override {
        // One folder per process: tests run in parallel processes, and the log is named by
        // the second it was opened in.
        const std::string folder =
            test::scratch_path("media_file_log_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        OpenDebugLog(folder);
    }
};

const auto* const environment = testing::AddGlobalTestEnvironment(new debug_log_environment);

std::size_t log_count(const std::string& text) {
    std::ifstream file(DebugLogPath());
    std::stringstream content;
    content << file.rdbuf();
    const std::string all = content.str();
    std::size_t count = 0;
    for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
        ++count;
    return count;
}

std::size_t process_threads() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// What one callback saw.
template <class Object>
struct answer {
    int calls = 0;
    media_file::OpenResult result = media_file::failure;
    Object object;
    std::thread::id thread;
};

template <class Object>
class answer_box {
public:
    auto callback() {
        return [this](media_file::OpenResult result, Object object) {
            std::lock_guard<std::mutex> lock(mutex_);
            ++answer_.calls;
            answer_.result = result;
            answer_.object = object;
            answer_.thread = std::this_thread::get_id();
        };
    }
    // After shutdown, every callback has returned.
    answer<Object> settled() {
        media_file::shutdown();
        std::lock_guard<std::mutex> lock(mutex_);
        return answer_;
    }

private:
    std::mutex mutex_;
    answer<Object> answer_;
};

struct open_case {
    const char* name;
    media_file::OpenResult result;
};

void PrintTo(const open_case& c, std::ostream* out) { *out << c.name; }

class MediaFileOpenAsync : public testing::TestWithParam<open_case> {};

TEST_P(MediaFileOpenAsync, CallsBackOnceOnAWorker) {
    const std::string name = GetParam().name;
    const std::string path = test::scratch_path("broken_" + std::to_string(::getpid()) + ".mp4");
    if (name == "broken") {
        std::ofstream broken(path, std::ios::binary);
        broken << std::string(4096, '\x5a');
    }
    answer_box<media_handle_ptr> box;
    media_file::open_async(name == "broken" ? path : test::media_path(name), box.callback());
    const auto seen = box.settled();
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.result, GetParam().result);
    EXPECT_EQ(static_cast<bool>(seen.object), GetParam().result == media_file::success);
    EXPECT_NE(seen.thread, std::this_thread::get_id());
}

INSTANTIATE_TEST_SUITE_P(Cases, MediaFileOpenAsync,
                         testing::Values(open_case{"h264_aac_stereo.mp4", media_file::success},
                                         open_case{"missing.mp4", media_file::failure},
                                         open_case{"broken", media_file::failure}),
                         [](const auto& info) { return test::case_name(info.param.name); });

TEST(MediaFile, FileInfoCountsStreamsWithoutKeepingTheHandle) {
    media_handle_ptr handle = media_file::open(test::media_path("mp3_with_cover.mp3"));
    const media_file_info_ptr info = media_file::get_file_info(handle);
    EXPECT_EQ(info->video_streams_count(), 1);
    EXPECT_EQ(info->audio_streams_count(), 1);
    ASSERT_TRUE(info->general_info());
    EXPECT_GT(info->general_info()->duration(), 0);
    // The view models read the same record through media_file.
    const file_info_general_ptr general = media_file::get_media_info(info);
    ASSERT_TRUE(general);
    EXPECT_EQ(general->duration(), info->general_info()->duration());
    EXPECT_EQ(general->format_name(), "mp3");
    handle.reset();
    EXPECT_FALSE(info->handle());
    EXPECT_FALSE(info->general_info());
    EXPECT_FALSE(media_file::get_media_info(info));
    EXPECT_FALSE(media_file::get_media_info(nullptr));
}

// Many files added at once queue on the pool's few threads, and each gets its one answer.
TEST(MediaFile, ManyRequestsShareAFewThreads) {
    constexpr int requests = 500;
    // One round first, so helper threads of the runtime (a sanitizer's) are already counted.
    media_file::open_async(test::media_path("aac_mono_22k.m4a"), [](auto, auto) {});
    media_file::shutdown();
    const std::size_t threads_before = process_threads();
    std::mutex mutex;
    std::set<std::thread::id> workers;
    std::size_t most_threads = 0;
    int successes = 0;
    std::atomic<int> calls{0};
    for (int i = 0; i < requests; ++i)
        media_file::open_async(test::media_path("aac_mono_22k.m4a"),
                               [&](media_file::OpenResult result, media_handle_ptr handle) {
                                   ++calls;
                                   const std::size_t now = process_threads();
                                   std::lock_guard<std::mutex> lock(mutex);
                                   workers.insert(std::this_thread::get_id());
                                   most_threads = std::max(most_threads, now);
                                   successes += result == media_file::success && handle;
                               });
    media_file::shutdown();
    EXPECT_EQ(calls.load(), requests);
    EXPECT_EQ(successes, requests);
    EXPECT_LE(workers.size(), 4u);
    EXPECT_LE(most_threads, threads_before + 4);
    EXPECT_EQ(workers.count(std::this_thread::get_id()), 0u);
    // Shut down means joined: no request thread is left.
    EXPECT_EQ(process_threads(), threads_before);
}

struct thumbnail_case {
    const char* label;
    const char* name;
    int stream;
    dt_pixel_format_t format;
    int width;
    int height;
    // Expected: a picture of this size and format, or (width 0) failure with `message`.
    int out_width;
    int out_height;
    dt_pixel_format_t out_format;
    const char* message;
};

void PrintTo(const thumbnail_case& c, std::ostream* out) { *out << c.label; }

class MediaFileThumbnail : public testing::TestWithParam<thumbnail_case> {};

TEST_P(MediaFileThumbnail, ScalesOrExplains) {
    const auto& c = GetParam();
    media_handle_ptr handle = media_file::open(test::media_path(c.name));
    const std::size_t messages_before = c.message ? log_count(c.message) : 0;
    answer_box<video_data_ptr> box;
    media_file::get_thumbnail_async(handle, box.callback(), c.stream, c.format, c.width, c.height);
    const auto seen = box.settled();
    EXPECT_EQ(seen.calls, 1);
    EXPECT_NE(seen.thread, std::this_thread::get_id());
    if (c.out_width == 0) {
        EXPECT_EQ(seen.result, media_file::failure);
        EXPECT_FALSE(seen.object);
        EXPECT_EQ(log_count(c.message), messages_before + 1);
        return;
    }
    ASSERT_EQ(seen.result, media_file::success);
    ASSERT_TRUE(seen.object);
    EXPECT_EQ(seen.object->width(), c.out_width);
    EXPECT_EQ(seen.object->height(), c.out_height);
    EXPECT_EQ(seen.object->pixel_format(), c.out_format);
}

constexpr const char* no_video = "[ERROR][media_file::receive_thumbnail] could't find video stream";

INSTANTIATE_TEST_SUITE_P(
    Cases, MediaFileThumbnail,
    testing::Values(
        thumbnail_case{"full_hd_at_width_160", "h264_1080p.mp4", -1, dt_pix_fmt_rgb24, 160, 0,
                       160, 90, dt_pix_fmt_rgb24, nullptr},
        thumbnail_case{"full_hd_at_height_45", "h264_1080p.mp4", -1, dt_pix_fmt_yuvj420p, 0, 45,
                       80, 45, dt_pix_fmt_yuvj420p, nullptr},
        thumbnail_case{"as_decoded", "h264_1080p.mp4", -1, dt_pix_fmt_none, 0, 0, 1920, 1080,
                       dt_pix_fmt_yuv420p, nullptr},
        thumbnail_case{"video_only", "video_only.mp4", -1, dt_pix_fmt_rgb24, 160, 0, 160, 90,
                       dt_pix_fmt_rgb24, nullptr},
        thumbnail_case{"first_video_stream_by_number", "h264_aac_stereo.mp4", 0,
                       dt_pix_fmt_rgb24, 160, 0, 160, 90, dt_pix_fmt_rgb24, nullptr},
        thumbnail_case{"mp3_cover", "mp3_with_cover.mp3", -1, dt_pix_fmt_rgb24, 160, 0, 160,
                       160, dt_pix_fmt_rgb24, nullptr},
        thumbnail_case{"audio_only", "aac_mono_22k.m4a", -1, dt_pix_fmt_rgb24, 160, 0, 0, 0,
                       dt_pix_fmt_none, no_video},
        thumbnail_case{"second_video_stream_of_one", "video_only.mp4", 1, dt_pix_fmt_rgb24, 160,
                       0, 0, 0, dt_pix_fmt_none, no_video}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(MediaFile, ThumbnailOfAnEmptyHandleFails) {
    const char* message = "[ERROR][do_get_thumbnail] invalid media handle";
    const std::size_t before = log_count(message);
    answer_box<video_data_ptr> box;
    media_file::get_thumbnail_async({}, box.callback(), -1, dt_pix_fmt_rgb24, 160, 0);
    const auto seen = box.settled();
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.result, media_file::failure);
    EXPECT_EQ(log_count(message), before + 1);
}

}  // namespace
}  // namespace media
}  // namespace vantel
