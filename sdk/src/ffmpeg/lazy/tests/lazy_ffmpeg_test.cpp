#include "ffmpeg/lazy/lazy_ffmpeg.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/convert_test_support.h"
#include "ffmpeg/convert/convert_video_to_audio.h"
#include "pipeline/media_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/avstring.h>
#include <libavutil/rational.h>
#include <libswscale/swscale.h>
}

// Loaded from a worker thread (the conversion binds on its converter thread), libsrt's start-up
// allocation is kept in that thread's storage, which leak checking no longer sees once the
// thread has ended.
extern "C" const char* __lsan_default_suppressions() { return "leak:libsrt-gnutls.so\n"; }

namespace vantel {
namespace {

bool codec_library_in_process() {
    void* handle = dlopen("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
                          RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

// The first call of a process binds every entry point; what it passes must reach FFmpeg
// unchanged: integer, floating-point and variadic arguments, and arguments on the stack.
struct first_call_case {
    std::string name;
    void (*call)();
};

void PrintTo(const first_call_case& c, std::ostream* out) { *out << c.name; }

void plain_call() { EXPECT_EQ(avcodec_version(), unsigned(LIBAVCODEC_VERSION_INT)); }

void floating_point_arguments() {
    const AVRational half = av_d2q(0.5, 100);
    EXPECT_EQ(half.num, 1);
    EXPECT_EQ(half.den, 2);
}

void variadic_arguments() {
    char text[64] = "at ";
    av_strlcatf(text, sizeof text, "%d %.2f %s %lld", 7, 2.5, "x", 1LL << 40);
    EXPECT_STREQ(text, "at 7 2.50 x 1099511627776");
}

void stack_arguments() {
    // Ten arguments: the last four are passed on the stack.
    SwsContext* context = sws_getContext(64, 48, AV_PIX_FMT_YUV420P, 32, 24, AV_PIX_FMT_RGB24,
                                         SWS_BILINEAR, nullptr, nullptr, nullptr);
    ASSERT_NE(context, nullptr);
    sws_freeContext(context);
}

void through_the_media_file() {
    const media::media_handle_ptr handle = media::media_file::open(test::media_path("h264_aac_stereo.mp4"));
    ASSERT_TRUE(handle);
    const auto info = media::media_file::get_file_info(handle);
    ASSERT_TRUE(info);
    EXPECT_GT(info->general_info()->duration(), 0);
}

// The whole conversion: demuxing, decoding, resampling, the MP3 encoder and the muxer.
void through_a_conversion() {
    media::test::scratch_dir dir;
    const std::string output = dir.file("out.mp3");
    std::ofstream(output).close();
    const media_settings_ptr settings = media_settings::create();
    settings->set("preset", "mp3")->set<int>("audio-bitrate", 128000);
    media::test::report_recorder recorder;
    const auto handle = media::convert_video_to_audio(test::media_path("h264_aac_stereo.mp4"),
                                                      output, recorder.callback(), settings, true,
                                                      nullptr);
    ASSERT_TRUE(recorder.wait_final());
    handle->wait();
    EXPECT_EQ(recorder.reports().back().state, media::remux::done);
    const nlohmann::json probed = media::test::probe(output);
    ASSERT_FALSE(probed.at("streams").empty());
    EXPECT_EQ(probed.at("streams").at(0).value("codec_name", ""), "mp3");
}

class FirstCall : public testing::TestWithParam<first_call_case> {};

TEST_P(FirstCall, LoadsFfmpegAndReachesIt) {
    ASSERT_FALSE(codec_library_in_process()) << "FFmpeg was loaded at start";
    ASSERT_FALSE(ffmpeg_loader::loaded());
    GetParam().call();
    EXPECT_TRUE(codec_library_in_process());
    EXPECT_TRUE(ffmpeg_loader::loaded());
}

INSTANTIATE_TEST_SUITE_P(
    LazyFfmpeg, FirstCall,
    testing::Values(first_call_case{"plain", plain_call},
                    first_call_case{"floating_point", floating_point_arguments},
                    first_call_case{"variadic", variadic_arguments},
                    first_call_case{"on_the_stack", stack_arguments},
                    first_call_case{"media_file", through_the_media_file},
                    first_call_case{"conversion", through_a_conversion}),
    [](const testing::TestParamInfo<first_call_case>& info) { return info.param.name; });

// Threads making their first calls at once: one loads, the others wait for it, and every
// call reaches FFmpeg with its own arguments.
TEST(LazyFfmpeg, ConcurrentFirstCallsAllArrive) {
    ASSERT_FALSE(ffmpeg_loader::loaded());
    constexpr int thread_count = 8;
    std::vector<std::thread> threads;
    std::array<AVRational, thread_count> results{};
    std::array<std::string, thread_count> texts;
    for (int i = 0; i < thread_count; ++i) {
        threads.emplace_back([i, &results, &texts] {
            results[i] = av_d2q(1.0 / (i + 2), 1000);
            char text[32] = "";
            av_strlcatf(text, sizeof text, "%d:%.1f", i, i + 0.5);
            texts[i] = text;
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int i = 0; i < thread_count; ++i) {
        EXPECT_EQ(results[i].num, 1) << i;
        EXPECT_EQ(results[i].den, i + 2) << i;
        EXPECT_EQ(texts[i], std::to_string(i) + ":" + std::to_string(i) + ".5") << i;
    }
    EXPECT_TRUE(codec_library_in_process());
}

}  // namespace
}  // namespace vantel
