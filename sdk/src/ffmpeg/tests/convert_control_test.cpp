/*
 * Checks the control of video-to-audio conversion jobs: pause and resume, cancel before and during
 * work, failures, ordering on a one-thread pool, and running without a callback.
 * convert_video_to_audio starts each job and returns a handle for pause, resume, cancel and wait.
 * The job reports (state, value) pairs through a callback that report_recorder collects. held_pool
 * keeps the pool's only thread busy, so a request can be made before the job begins. Outputs go to
 * a scratch folder, and an empty folder shows that nothing was left behind.
 */
#include "ffmpeg/convert/convert_video_to_audio.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include <boost/asio/post.hpp>

#include "convert_test_support.h"
#include "core/thread_pool.h"

namespace vantel {
namespace media {
namespace {

using namespace std::chrono_literals;
using test::report_recorder;

media_settings_ptr mp3_settings() {
    const media_settings_ptr settings = media_settings::create();
    // Sets the preset as text and the bit rate as a number. set returns the settings, so the calls
    // chain.
    settings->set("preset", "mp3")->set<int>("audio-bitrate", 128000);
    return settings;
}

// Tests the folder holding the output rather than the file, so leftovers under any name count.
bool folder_is_empty(const std::string& file_in_it) {
    const auto folder = std::filesystem::path(file_in_it).parent_path();
    return std::filesystem::is_empty(folder);
}

// Holds a one-thread pool busy until release(), so requests made meanwhile reach the next job
// before it starts.
class held_pool {
public:
    // One thread, taken at once by a job that blocks on the gate. Anything posted after it queues
    // behind it.
    held_pool() : pool_(1, {}) {
        // The lambda holds its own shared future, so its wait does not go through the promise.
        std::shared_future<void> gate = gate_.get_future().share();
        boost::asio::post(pool_.io_context(), [this, gate] {
            pool_.work_started();
            gate.wait();
            pool_.work_finished();
        });
    }
    // Opens the gate in the body, before any member is destroyed. pool_, declared last, then goes
    // first while gate_ still exists.
    ~held_pool() { release(); }
    // Idempotent, because a second set_value on the promise would throw std::future_error.
    void release() {
        if (!released_)
            gate_.set_value();
        released_ = true;
    }
    thread_pool& pool() { return pool_; }

private:
    std::promise<void> gate_;
    bool released_ = false;
    thread_pool pool_;  // last: stopped before the gate goes
};

TEST(ConversionControl, PauseStopsProgressUntilResume) {
    test::scratch_dir dir;
    held_pool held;
    report_recorder recorder;
    const auto handle = convert_video_to_audio(held.pool(), test::media_path("h264_aac_stereo.mp4"),
                                               dir.file("out.mp3"), recorder.callback(),
                                               mp3_settings(), true, nullptr);
    // Requested while the job is still queued, so it is paused from its first step.
    handle->request_pause();
    held.release();
    // The pool was released only just now, so the job runs and reports paused.
    ASSERT_TRUE(recorder.wait_for(remux::paused));
    const std::size_t while_paused = recorder.reports().size();
    std::this_thread::sleep_for(300ms);
    // No reports arrive in 300 ms while paused.
    EXPECT_EQ(recorder.reports().size(), while_paused);
    handle->request_resume();
    ASSERT_TRUE(recorder.wait_final());
    handle->wait();
    const auto reports = recorder.reports();
    ASSERT_GE(reports.size(), 3u);
    // Paused is reported with 0 and resumed with 1.0, and done comes last.
    EXPECT_EQ(reports[0].state, remux::paused);
    EXPECT_EQ(reports[0].value, 0.0);
    EXPECT_EQ(reports[1].state, remux::resumed);
    EXPECT_EQ(reports[1].value, 1.0);
    EXPECT_EQ(reports.back().state, remux::done);
    EXPECT_TRUE(std::filesystem::exists(dir.file("out.mp3")));
}

// preset picks the path: m4a the copy and mp3 the transcode. The bit rate is given as text.
struct cancel_case {
    const char* name;
    const char* preset;
    const char* bit_rate;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const cancel_case& c, std::ostream* out) { *out << c.name; }

class ConversionCancel : public testing::TestWithParam<cancel_case> {};

// Canceled before the job starts, by the copy and by the transcoding path.
TEST_P(ConversionCancel, BeforeStartLeavesNothing) {
    test::scratch_dir dir;
    const std::string output = dir.file("out");
    held_pool held;
    report_recorder recorder;
    const media_settings_ptr settings = media_settings::create();
    settings->set("preset", GetParam().preset)->set("audio-bitrate", GetParam().bit_rate);
    const auto handle = convert_video_to_audio(held.pool(), test::h264_aac_128k(), output,
                                               recorder.callback(), settings, true, nullptr);
    // Canceled while the job still waits in the queue.
    handle->cancel();
    held.release();
    ASSERT_TRUE(recorder.wait_final());
    handle->wait();
    const auto reports = recorder.reports();
    // Exactly one report, canceled with 0: no progress was ever sent.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].state, remux::canceled);
    EXPECT_EQ(reports[0].value, 0.0);
    EXPECT_TRUE(folder_is_empty(output));
}

INSTANTIATE_TEST_SUITE_P(Paths, ConversionCancel,
                         testing::Values(cancel_case{"copy", "m4a", "128000"},
                                         cancel_case{"transcode", "mp3", "128000"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Canceled after the output was begun: the partial file goes too.
TEST(ConversionControl, CancelDuringTranscodingRemovesThePartialOutput) {
    test::scratch_dir dir;
    const std::string output = dir.file("out.mp3");
    report_recorder recorder;
    // The callback runs on the job's thread and may fire before convert_video_to_audio returns and
    // handle is assigned. The ready gate holds it until then.
    boost::shared_ptr<Controller> handle;
    std::promise<void> handle_set;
    std::shared_future<void> ready = handle_set.get_future().share();
    const remux::state_callback record = recorder.callback();
    handle = convert_video_to_audio(
        test::media_path("h264_aac_stereo.mp4"), output,
        [&, ready](remux::State state, double value) {
            record(state, value);
            if (state == remux::progress) {
                // Waits for the assignment below. After that the future is ready, so later
                // progress reports pass straight through.
                ready.wait();
                // Cancel may be called on several progress reports, yet only one final report is
                // allowed.
                handle->cancel();
            }
        },
        mp3_settings(), true, nullptr);
    // Set only after handle holds the returned pointer.
    handle_set.set_value();
    ASSERT_TRUE(recorder.wait_final());
    handle->wait();
    EXPECT_EQ(recorder.reports().back().state, remux::canceled);
    EXPECT_EQ(recorder.finals().size(), 1u);
    EXPECT_TRUE(folder_is_empty(output));
}

struct failure_case {
    const char* name;
    // A function, so the path is built when the test runs rather than when the table is made.
    std::string (*clip)();
    std::vector<std::pair<const char*, const char*>> settings;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const failure_case& c, std::ostream* out) { *out << c.name; }

std::string video_only() { return test::media_path("video_only.mp4"); }
std::string cut_file() { return test::media_path("cut_60.mp4"); }
std::string missing() { return test::media_path("no_such_file.mp4"); }
std::string aac_128k() { return test::h264_aac_128k(); }

class ConversionFailure : public testing::TestWithParam<failure_case> {};

TEST_P(ConversionFailure, ReportsFailedOnceAndLeavesNothing) {
    test::scratch_dir dir;
    const std::string output = dir.file("out");
    const media_settings_ptr settings = media_settings::create();
    // The settings are applied as text pairs, so malformed values reach the parser.
    for (const auto& [key, value] : GetParam().settings)
        settings->set(key, value);
    report_recorder recorder;
    const auto handle = convert_video_to_audio(GetParam().clip(), output, recorder.callback(),
                                               settings, true, nullptr);
    ASSERT_TRUE(recorder.wait_final());
    handle->wait();
    const auto finals = recorder.finals();
    ASSERT_EQ(finals.size(), 1u);
    // One final report, failed with 0, which is also the last report of all.
    EXPECT_EQ(finals[0].state, remux::failed);
    EXPECT_EQ(finals[0].value, 0.0);
    EXPECT_EQ(recorder.reports().back().state, remux::failed);
    EXPECT_TRUE(folder_is_empty(output));
}

// The failures cover a stream without audio, a cut file on both paths and a missing input. They
// also cover a preset in capitals, an unknown preset, neither preset nor format, and numbers given
// as text that does not parse.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConversionFailure,
    testing::Values(
        failure_case{"video_only", video_only, {{"preset", "mp3"}}},
        failure_case{"cut_transcode", cut_file, {{"preset", "mp3"}}},
        failure_case{"cut_copy", cut_file, {{"preset", "m4a"}}},
        failure_case{"missing_input", missing, {{"preset", "mp3"}}},
        failure_case{"preset_in_capitals", aac_128k, {{"preset", "MP3"}}},
        failure_case{"unknown_preset", aac_128k, {{"preset", "flac"}}},
        failure_case{"no_preset_no_format", aac_128k, {{"audio-bitrate", "128000"}}},
        failure_case{"rate_not_a_number", aac_128k, {{"preset", "m4a"}, {"audio-bitrate", "128k"}}},
        failure_case{"cover_flag_not_a_number", aac_128k, {{"preset", "mp3"}, {"embed-cover", "true"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConversionControl, OneThreadPoolRunsJobsOneAfterTheOther) {
    test::scratch_dir dir;
    // One thread, so the second job starts only after the first ends.
    thread_pool pool(1, {});
    report_recorder first, second;
    const auto a = convert_video_to_audio(pool, test::media_path("h264_aac_stereo.mp4"),
                                          dir.file("a.mp3"), first.callback(), mp3_settings(),
                                          true, nullptr);
    const auto b = convert_video_to_audio(pool, test::media_path("h264_aac_stereo.mp4"),
                                          dir.file("b.mp3"), second.callback(), mp3_settings(),
                                          true, nullptr);
    ASSERT_TRUE(first.wait_final());
    ASSERT_TRUE(second.wait_final());
    a->wait();
    b->wait();
    EXPECT_EQ(first.reports().back().state, remux::done);
    EXPECT_EQ(second.reports().back().state, remux::done);
    // at is when a report came. The first job's last report comes no later than the second job's
    // first.
    EXPECT_LE(first.reports().back().at, second.reports().front().at);
}

TEST(ConversionControl, RunsWithoutCallback) {
    test::scratch_dir dir;
    held_pool held;
    // {} passes an empty callback, so there are no reports to wait on.
    const auto handle = convert_video_to_audio(held.pool(), test::media_path("h264_aac_stereo.mp4"),
                                               dir.file("out.mp3"), {}, mp3_settings(), true,
                                               nullptr);
    held.release();
    // The job is queued behind the gate job; waiting for it to start, then to finish.
    for (int i = 0; i < 600 && !std::filesystem::exists(dir.file("out.mp3")); ++i)
        std::this_thread::sleep_for(50ms);
    handle->wait();
    // Polling gives up after 600 × 50 ms = 30 s, and this check then fails if no output appeared.
    EXPECT_TRUE(std::filesystem::exists(dir.file("out.mp3")));
}

}  // namespace
}  // namespace media
}  // namespace vantel
