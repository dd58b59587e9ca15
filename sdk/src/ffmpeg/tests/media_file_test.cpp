/*
 * Tests media_file, which opens media files and makes thumbnails on worker threads and answers
 * through callbacks. It also tests how media_file and three other entry points treat inputs that
 * are not regular files. answer_box records each callback under a mutex, and calling
 * media_file::shutdown before reading makes the answer final. Log messages are counted through a
 * global debug log environment, comparing counts before and after so earlier tests do not matter.
 * FIFO tests run each open on its own thread and, if it hangs, open the FIFO for writing to free
 * it.
 */
#include "pipeline/media_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "ffmpeg/audio_track_file.h"
#include "ffmpeg/av_video_file.h"
#include "ffmpeg/convert/cover_art.h"
#include "ffmpeg/tests/debug_log_support.h"
#include "ffmpeg/tests/special_files.h"
#include "ffmpeg/tests/media_test_support.h"

namespace vantel {
namespace media {
namespace {

// Registered during static initialisation, so log collection is in place before any test runs.
const auto* const environment =
    testing::AddGlobalTestEnvironment(new test::debug_log_environment("media_file"));

using test::log_count;

// One entry per thread of this process under /proc/self/task, which exists on Linux.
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
    // Starts as failure, so a callback that never came reads as failure with calls at 0.
    media_file::OpenResult result = media_file::failure;
    Object object;
    std::thread::id thread;
};

template <class Object>
class answer_box {
public:
    auto callback() {
        // Captures this, so the box must outlive every request using the callback. A second call
        // raises calls and overwrites the first answer.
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
        // shutdown waits for the workers, so no callback can still be writing when the copy is
        // taken.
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
    // The process id keeps parallel test processes from sharing the broken file. The file is
    // removed in every case, and when it is missing remove just fails.
    const std::string path = test::scratch_path("broken_" + std::to_string(::getpid()) + ".mp4");
    if (name == "broken") {
        std::ofstream broken(path, std::ios::binary);
        // 4096 filler bytes under an mp4 name, so the open must fail on the content rather than on
        // a missing file.
        broken << std::string(4096, '\x5a');
    }
    answer_box<media_handle_ptr> box;
    media_file::open_async(name == "broken" ? path : test::media_path(name), box.callback());
    const auto seen = box.settled();
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.result, GetParam().result);
    EXPECT_EQ(static_cast<bool>(seen.object), GetParam().result == media_file::success);
    EXPECT_NE(seen.thread, std::this_thread::get_id());
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Cases, MediaFileOpenAsync,
                         testing::Values(open_case{"h264_aac_stereo.mp4", media_file::success},
                                         open_case{"missing.mp4", media_file::failure},
                                         open_case{"broken", media_file::failure}),
                         [](const auto& info) { return test::case_name(info.param.name); });

TEST(MediaFile, FileInfoCountsStreamsWithoutKeepingTheHandle) {
    media_handle_ptr handle = media_file::open(test::media_path("mp3_with_cover.mp3"));
    ASSERT_TRUE(handle->splitter());
    EXPECT_EQ(handle->demuxer(), handle->splitter());
    const media_file_info_ptr info = media_file::get_file_info(handle);
    // The test expects both first-stream accessors to be empty here, even though one video and one
    // audio stream are counted.
    EXPECT_FALSE(info->first_video_stream());
    EXPECT_FALSE(info->first_audio_stream());
    EXPECT_EQ(info->video_streams_count(), 1);
    EXPECT_EQ(info->audio_streams_count(), 1);
    ASSERT_TRUE(info->general_info());
    EXPECT_GT(info->general_info()->duration(), 0);
    // The view models read the same record through media_file.
    const file_info_general_ptr general = media_file::get_media_info(info);
    ASSERT_TRUE(general);
    EXPECT_EQ(general->duration(), info->general_info()->duration());
    EXPECT_EQ(general->format_name(), "mp3");
    // Dropping the test's handle is enough for info to lose it and its general record, so info
    // holds no owning reference.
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
    // Shutdown after the warm-up round joins its workers, so threads_before counts no worker.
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
                                   // Sampled in every callback; the peak may exceed the starting
                                   // count by no more than four pool threads.
                                   const std::size_t now = process_threads();
                                   std::lock_guard<std::mutex> lock(mutex);
                                   workers.insert(std::this_thread::get_id());
                                   most_threads = std::max(most_threads, now);
                                   // A success needs both the success code and a non-null handle.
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
    // Counted only for failing cases and compared with the count afterwards, because the log
    // accumulates over the whole run.
    const std::size_t messages_before = c.message ? log_count(c.message) : 0;
    answer_box<video_data_ptr> box;
    media_file::get_thumbnail_async(handle, box.callback(), c.stream, c.format, c.width, c.height);
    const auto seen = box.settled();
    EXPECT_EQ(seen.calls, 1);
    EXPECT_NE(seen.thread, std::this_thread::get_id());
    // An expected width of 0 marks a case that must fail and add exactly one log message.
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

// An unset width or height follows the source's shape: 1920x1080 at width 160 gives 160x90, and at
// height 45 gives 80x45. With both unset it stays 1920x1080, and dt_pix_fmt_none keeps the decoded
// yuv420p. On the tall clip, width 160 gives 1280 rows, eight times 160; on the wide clip the
// height falls to 1.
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
        thumbnail_case{"quicktime_animation", "qtrle.mov", -1, dt_pix_fmt_rgb24, 160, 0, 160, 120,
                       dt_pix_fmt_rgb24, nullptr},
        thumbnail_case{"one_bit_raw", "raw_1bit.avi", -1, dt_pix_fmt_rgb24, 160, 0, 160, 120,
                       dt_pix_fmt_rgb24, nullptr},
        // The side that follows stays between one pixel and eight times the side asked for.
        thumbnail_case{"wide_shape", "shape_wide.mkv", -1, dt_pix_fmt_rgb24, 160, 0, 160, 1,
                       dt_pix_fmt_rgb24, nullptr},
        thumbnail_case{"tall_shape", "shape_tall.mkv", -1, dt_pix_fmt_rgb24, 160, 0, 160, 1280,
                       dt_pix_fmt_rgb24, nullptr},
        thumbnail_case{"tall_shape_by_height", "shape_tall.mkv", -1, dt_pix_fmt_rgb24, 0, 90, 1,
                       90, dt_pix_fmt_rgb24, nullptr},
        thumbnail_case{"audio_only", "aac_mono_22k.m4a", -1, dt_pix_fmt_rgb24, 160, 0, 0, 0,
                       dt_pix_fmt_none, no_video},
        thumbnail_case{"second_video_stream_of_one", "video_only.mp4", 1, dt_pix_fmt_rgb24, 160,
                       0, 0, 0, dt_pix_fmt_none, no_video}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(MediaFile, ThumbnailOfAnEmptyHandleFails) {
    const char* message = "[ERROR][do_get_thumbnail] invalid media handle";
    const std::size_t before = log_count(message);
    answer_box<video_data_ptr> box;
    // An empty handle must still get exactly one callback, carrying failure.
    media_file::get_thumbnail_async({}, box.callback(), -1, dt_pix_fmt_rgb24, 160, 0);
    const auto seen = box.settled();
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.result, media_file::failure);
    EXPECT_EQ(log_count(message), before + 1);
}

// ---- Inputs that are not regular files ----

using namespace std::chrono_literals;

using vantel::test::make_fifo;
using vantel::test::make_folder;
using vantel::test::make_socket;

// A FIFO's waiting reader goes on once a writer comes and leaves: what keeps a broken open from
// hanging the test run.
void release_fifo_readers(const std::string& path) {
    // A nonblocking write open fails at once when no reader waits, so this never blocks; when a
    // reader does wait, opening and closing lets it see end of file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
}

// Runs `work` on a thread of its own; false when it has not ended within `limit`, after the
// nodes in `fifos` have let any waiting open go.
template <class Work>
bool ends_within(Work work, std::chrono::seconds limit, const std::vector<std::string>& fifos) {
    // If the work does not end within the limit, this loop keeps freeing FIFO readers every 100 ms
    // until it does. So the function returns only after the work is over, and destroying the
    // future does not block.
    auto done = std::async(std::launch::async, std::move(work));
    if (done.wait_for(limit) == std::future_status::ready)
        return true;
    while (done.wait_for(100ms) != std::future_status::ready)
        for (const std::string& fifo : fifos)
            release_fifo_readers(fifo);
    return false;
}

struct node_case {
    const char* name;
    bool (*make)(const std::string& path);
};

struct opener_case {
    const char* name;
    void (*open)(const std::string& path);  // throws when the input is refused
};

void PrintTo(const node_case& c, std::ostream* out) { *out << c.name; }
void PrintTo(const opener_case& c, std::ostream* out) { *out << c.name; }

const node_case node_cases[] = {
    {"fifo", make_fifo}, {"folder", make_folder}, {"socket", make_socket}};

// Four entry points, each combined with the three node kinds, for twelve cases.
const opener_case opener_cases[] = {
    {"information", [](const std::string& path) { (void)media_file::open(path); }},
    {"preview_source", [](const std::string& path) { (void)av_video_file::create(path.c_str()); }},
    {"audio_track",
     [](const std::string& path) { (void)audio_track_file::create(path, nullptr, false); }},
    {"cover_picture", [](const std::string& path) { (void)make_cover_picture(path, {}); }},
};

class NonRegularInput : public testing::TestWithParam<std::tuple<node_case, opener_case>> {};

// Every way in refuses the node at once; none waits for a FIFO's writer.
TEST_P(NonRegularInput, IsRefusedWithoutWaiting) {
    // Named references, not a structured binding: clang 14 cannot capture one in a lambda.
    const node_case& node = std::get<0>(GetParam());
    const opener_case& opener = std::get<1>(GetParam());
    testing_support::temp_dir dir;
    const std::string path = dir.file("clip.mp4");
    // errno tells why the node could not be made.
    ASSERT_TRUE(node.make(path)) << std::strerror(errno);
    bool threw = false;
    EXPECT_TRUE(ends_within(
        [&] {
            try {
                opener.open(path);
            } catch (...) {
                threw = true;
            }
        },
        10s, {path}))
        << "the open waited on the node";
    // Refusal must come as an exception; returning normally counts as accepting the node.
    EXPECT_TRUE(threw);
}

INSTANTIATE_TEST_SUITE_P(Nodes, NonRegularInput,
                         testing::Combine(testing::ValuesIn(node_cases),
                                          testing::ValuesIn(opener_cases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// Two FIFOs once held both request threads for ever: the file behind them waited, and so did
// shutdown at exit.
TEST(MediaFile, FifosDoNotHoldUpLaterRequestsOrShutdown) {
    testing_support::temp_dir dir;
    std::vector<std::string> fifos;
    for (const char* name : {"a.mp4", "b.mp4"}) {
        fifos.push_back(dir.file(name));
        ASSERT_TRUE(make_fifo(fifos.back()));
    }
    // Sized up front because each callback holds a reference to its promise, so the vector must
    // not reallocate. Each callback may fire only once, since set_value throws on a second call.
    std::vector<std::promise<media_file::OpenResult>> answers(3);
    const auto answer_to = [](std::promise<media_file::OpenResult>& answer) {
        return [&answer](media_file::OpenResult result, media_handle_ptr) {
            answer.set_value(result);
        };
    };
    media_file::open_async(fifos[0], answer_to(answers[0]));
    media_file::open_async(fifos[1], answer_to(answers[1]));
    media_file::open_async(test::media_path("aac_mono_22k.m4a"), answer_to(answers[2]));
    auto regular = answers[2].get_future();
    // The regular file, queued last, must be answered while both FIFO opens are still pending.
    EXPECT_EQ(regular.wait_for(10s), std::future_status::ready) << "the file waits behind FIFOs";
    // shutdown itself must end; the FIFOs are freed only if it hangs.
    EXPECT_TRUE(ends_within([] { media_file::shutdown(); }, 10s, fifos))
        << "shutdown waited on a FIFO";
    ASSERT_EQ(regular.wait_for(0s), std::future_status::ready);
    EXPECT_EQ(regular.get(), media_file::success);
    // The FIFO requests are answered with failure rather than left unanswered.
    EXPECT_EQ(answers[0].get_future().get(), media_file::failure);
    EXPECT_EQ(answers[1].get_future().get(), media_file::failure);
}

}  // namespace
}  // namespace media
}  // namespace vantel
