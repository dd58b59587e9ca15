#include "ffmpeg/convert/convert_video_to_audio.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <regex>

#include "convert_test_support.h"
#include "ffmpeg/convert/input_file.h"
#include "ffmpeg/tests/special_files.h"

namespace vantel {
namespace media {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::report_recorder;

media_settings_ptr preset(const std::vector<std::pair<const char*, const char*>>& pairs) {
    const media_settings_ptr settings = media_settings::create();
    for (const auto& [key, value] : pairs)
        settings->set(key, value);
    return settings;
}

// Runs one conversion to its end; the reports it made.
std::vector<report_recorder::report> convert(const std::string& input, const std::string& output,
                                             const media_settings_ptr& settings) {
    report_recorder recorder;
    const auto handle =
        convert_video_to_audio(input, output, recorder.callback(), settings, true, nullptr);
    EXPECT_TRUE(recorder.wait_final());
    handle->wait();
    return recorder.reports();
}

void expect_failed_once(const std::vector<report_recorder::report>& reports) {
    ASSERT_FALSE(reports.empty());
    int finals = 0;
    for (const auto& r : reports)
        finals += r.state == remux::done || r.state == remux::canceled || r.state == remux::failed;
    EXPECT_EQ(finals, 1);
    EXPECT_EQ(reports.back().state, remux::failed);
    EXPECT_EQ(reports.back().value, 0.0);
}

std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sets the read fault of every conversion input for the life of the object.
class read_fault_scope {
public:
    explicit read_fault_scope(input_read_fault fault) { set_input_read_fault(std::move(fault)); }
    ~read_fault_scope() { set_input_read_fault({}); }
};

// ---- A full disk ----

// A folder where only `free_bytes` (whole pages) more fit: a tmpfs of just that size, when this
// process may mount one and the mount holds exactly that much. Elsewhere a file-size limit on the
// process stands in: writes beyond it fail with EFBIG where a full disk fails them with ENOSPC, at
// the same place in the file.
class cramped_folder {
public:
    cramped_folder(const test::scratch_dir& dir, std::int64_t free_bytes)
        : path_(dir.file("disk")) {
        fs::create_directories(path_);
        // No filler file: filling a larger tmpfs could stop short of full under memory pressure
        // and leave room for the whole output.
        const std::string options = "size=" + std::to_string(free_bytes);
        mounted_ = mount_with(options + ",huge=never") || mount_with(options);
        if (mounted_ && free_space() != free_bytes) {
            ::umount2(path_.c_str(), MNT_DETACH);
            mounted_ = false;
        }
        if (mounted_)
            return;
        ::getrlimit(RLIMIT_FSIZE, &saved_limit_);
        const rlimit limit{static_cast<rlim_t>(free_bytes), saved_limit_.rlim_max};
        saved_signal_ = ::signal(SIGXFSZ, SIG_IGN);
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~cramped_folder() {
        if (mounted_) {
            ::umount2(path_.c_str(), MNT_DETACH);
        } else {
            ::setrlimit(RLIMIT_FSIZE, &saved_limit_);
            ::signal(SIGXFSZ, saved_signal_);
        }
    }

    [[nodiscard]] std::string file(const std::string& name) const { return path_ + "/" + name; }
    [[nodiscard]] std::vector<std::string> written() const { return test::folder_names(path_); }

private:
    bool mount_with(const std::string& options) const {
        return ::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }
    [[nodiscard]] std::int64_t free_space() const {
        struct statvfs info {};
        if (::statvfs(path_.c_str(), &info) != 0)
            return -1;
        return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
    }

    const std::string path_;
    bool mounted_ = false;
    rlimit saved_limit_{};
    sighandler_t saved_signal_ = SIG_DFL;
};

struct full_disk_case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> settings;
    std::int64_t free_bytes;  // < 0: all of the output but its last bytes
};

void PrintTo(const full_disk_case& c, std::ostream* out) { *out << c.name; }

class ConversionOnFullDisk : public testing::TestWithParam<full_disk_case> {};

TEST_P(ConversionOnFullDisk, FailsAndLeavesNothing) {
    const full_disk_case& c = GetParam();
    const std::string source = test::h264_aac_10s();
    test::scratch_dir dir;
    std::int64_t free_bytes = c.free_bytes;
    if (free_bytes < 0) {
        const auto reports = convert(source, dir.file("whole"), preset(c.settings));
        ASSERT_EQ(reports.back().state, remux::done);
        // Whole pages, as tmpfs counts them: the last bytes, up to a page, do not fit.
        const auto size = static_cast<std::int64_t>(fs::file_size(dir.file("whole")));
        free_bytes = std::max<std::int64_t>((size - 1) / 4096 * 4096, 4096);
    }
    const cramped_folder disk(dir, free_bytes);
    const auto reports = convert(source, disk.file("out"), preset(c.settings));
    expect_failed_once(reports);
    EXPECT_TRUE(disk.written().empty()) << disk.written().front();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConversionOnFullDisk,
    testing::Values(
        full_disk_case{"mp3_4k", {{"preset", "mp3"}, {"audio-bitrate", "320000"}}, 4096},
        full_disk_case{"mp3_64k", {{"preset", "mp3"}, {"audio-bitrate", "320000"}}, 65536},
        full_disk_case{"mp3_last_bytes", {{"preset", "mp3"}, {"audio-bitrate", "320000"}}, -1},
        full_disk_case{"ogg_4k", {{"preset", "ogg"}}, 4096},
        full_disk_case{"ogg_64k", {{"preset", "ogg"}}, 65536},
        full_disk_case{"ogg_last_bytes", {{"preset", "ogg"}}, -1},
        full_disk_case{"m4a_16k", {{"preset", "m4a"}, {"audio-bitrate", "256000"}}, 16384},
        full_disk_case{"m4a_last_bytes", {{"preset", "m4a"}, {"audio-bitrate", "256000"}}, -1},
        full_disk_case{"copy_16k", {{"preset", "m4a"}, {"audio-bitrate", "128000"}}, 16384},
        full_disk_case{"copy_last_bytes", {{"preset", "m4a"}, {"audio-bitrate", "128000"}}, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Reading the input ----

struct read_case {
    const char* name;
    const char* preset;
    const char* bit_rate;
    bool reports_progress;  // a stream copy reports only its end
};

void PrintTo(const read_case& c, std::ostream* out) { *out << c.name; }

const read_case read_cases[] = {{"copy", "m4a", "128000", false},
                                {"transcode", "mp3", "128000", true}};

// Position where the fault starts: the second half, well after what opening the file reads.
std::int64_t second_half(const std::string& path) {
    return static_cast<std::int64_t>(fs::file_size(path) / 2);
}

class ConversionReading : public testing::TestWithParam<read_case> {};

// The disk fails half way through the input.
TEST_P(ConversionReading, ReadFailureMidStreamFailsAndLeavesNothing) {
    const std::string source = test::h264_aac_10s();
    const std::int64_t half = second_half(source);
    const read_fault_scope fault(
        [half](std::int64_t position) { return position > half ? EIO : 0; });
    test::scratch_dir dir;
    const auto reports = convert(source, dir.file("out"),
                                 preset({{"preset", GetParam().preset},
                                         {"audio-bitrate", GetParam().bit_rate}}));
    expect_failed_once(reports);
    if (GetParam().reports_progress) {
        EXPECT_GT(reports.size(), 1u) << "failed before the sound was read";
    }
    EXPECT_TRUE(test::folder_names(dir.str()).empty());
}

// The data stops coming half way (a stalled network share): the read waits until canceled.
TEST_P(ConversionReading, CancelEndsAWaitingRead) {
    const std::string source = test::h264_aac_10s();
    const std::int64_t half = second_half(source);
    std::promise<void> stalled;
    std::atomic<bool> told{false};
    const read_fault_scope fault([&, half](std::int64_t position) {
        if (position <= half)
            return 0;
        if (!told.exchange(true))
            stalled.set_value();
        return EAGAIN;
    });
    test::scratch_dir dir;
    report_recorder recorder;
    const auto handle = convert_video_to_audio(
        source, dir.file("out"), recorder.callback(),
        preset({{"preset", GetParam().preset}, {"audio-bitrate", GetParam().bit_rate}}), true,
        nullptr);
    ASSERT_EQ(stalled.get_future().wait_for(30s), std::future_status::ready);
    handle->cancel();
    ASSERT_TRUE(recorder.wait_final(10s));
    handle->wait();
    EXPECT_EQ(recorder.reports().back().state, remux::canceled);
    EXPECT_EQ(recorder.finals().size(), 1u);
    EXPECT_TRUE(test::folder_names(dir.str()).empty());
}

INSTANTIATE_TEST_SUITE_P(Paths, ConversionReading, testing::ValuesIn(read_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A FIFO nobody writes to and a folder are refused at once, without waiting for data.
TEST(ConversionInput, NonRegularInputsFailAtOnce) {
    test::scratch_dir dir;
    const std::string fifo = dir.file("pipe.mp4");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.file("folder.mp4");
    fs::create_directory(folder);
    for (const std::string& input : {fifo, folder}) {
        SCOPED_TRACE(input);
        report_recorder recorder;
        const auto handle = convert_video_to_audio(input, dir.file("out.mp3"), recorder.callback(),
                                                   preset({{"preset", "mp3"}}), true, nullptr);
        ASSERT_TRUE(recorder.wait_final(1s)) << "the job waits on its input";
        handle->wait();
        expect_failed_once(recorder.reports());
        EXPECT_FALSE(fs::exists(dir.file("out.mp3")));
    }
}

// The data never comes even for the first look into the file.
TEST(ConversionInput, CancelEndsAWaitWhileProbing) {
    std::promise<void> stalled;
    std::atomic<bool> told{false};
    const read_fault_scope fault([&](std::int64_t) {
        if (!told.exchange(true))
            stalled.set_value();
        return EAGAIN;
    });
    test::scratch_dir dir;
    report_recorder recorder;
    const auto handle =
        convert_video_to_audio(test::h264_aac_10s(), dir.file("out.mp3"), recorder.callback(),
                               preset({{"preset", "mp3"}}), true, nullptr);
    ASSERT_EQ(stalled.get_future().wait_for(30s), std::future_status::ready);
    handle->cancel();
    ASSERT_TRUE(recorder.wait_final(10s));
    handle->wait();
    ASSERT_EQ(recorder.reports().size(), 1u);
    EXPECT_EQ(recorder.reports().back().state, remux::canceled);
}

// ---- Where the output goes ----

struct same_file_case {
    const char* name;
    // Makes another name for `input` in `folder`, or returns `input` itself.
    std::string (*spell)(const std::string& input, const std::string& folder);
};

void PrintTo(const same_file_case& c, std::ostream* out) { *out << c.name; }

class ConversionOntoItsInput : public testing::TestWithParam<same_file_case> {};

TEST_P(ConversionOntoItsInput, IsRefusedAndTheInputKept) {
    test::scratch_dir dir;
    const std::string input = dir.file("video.mp4");
    fs::copy_file(test::h264_aac_128k(), input);
    const std::string original = read_bytes(input);
    const std::string output = GetParam().spell(input, dir.str());
    for (const char* name : {"mp3", "m4a"}) {
        SCOPED_TRACE(name);
        expect_failed_once(
            convert(input, output, preset({{"preset", name}, {"audio-bitrate", "128000"}})));
        EXPECT_TRUE(read_bytes(input) == original) << "the input was changed";
    }
    for (const std::string& name : test::folder_names(dir.str()))
        EXPECT_EQ(name.find(".part"), std::string::npos) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, ConversionOntoItsInput,
    testing::Values(
        same_file_case{"same_path", [](const std::string& input, const std::string&) { return input; }},
        same_file_case{"dot_slash",
                       [](const std::string&, const std::string& folder) {
                           return folder + "/./video.mp4";
                       }},
        same_file_case{"symlink",
                       [](const std::string& input, const std::string& folder) {
                           fs::create_symlink(input, folder + "/link.mp3");
                           return folder + "/link.mp3";
                       }},
        same_file_case{"hard_link",
                       [](const std::string& input, const std::string& folder) {
                           fs::create_hard_link(input, folder + "/hard.mp3");
                           return folder + "/hard.mp3";
                       }}),
    [](const auto& info) { return std::string(info.param.name); });

struct special_output_case {
    const char* name;
    // Makes the node; false when this process may not.
    bool (*make)(const std::string& path);
    fs::file_type type;
};

void PrintTo(const special_output_case& c, std::ostream* out) { *out << c.name; }

using vantel::test::make_device;
using vantel::test::make_fifo;
using vantel::test::make_folder;
using vantel::test::make_socket;

class ConversionToSpecialFile : public testing::TestWithParam<special_output_case> {};

TEST_P(ConversionToSpecialFile, IsRefusedAndTheNodeKept) {
    test::scratch_dir dir;
    const std::string output = dir.file("out.mp3");
    if (!GetParam().make(output))
        GTEST_SKIP() << "cannot make the node here: " << std::strerror(errno);
    expect_failed_once(convert(test::h264_aac_128k(), output, preset({{"preset", "mp3"}})));
    EXPECT_EQ(fs::symlink_status(output).type(), GetParam().type);
    EXPECT_EQ(test::folder_names(dir.str()), std::vector<std::string>{"out.mp3"});
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, ConversionToSpecialFile,
    testing::Values(special_output_case{"fifo", make_fifo, fs::file_type::fifo},
                    special_output_case{"socket", make_socket, fs::file_type::socket},
                    special_output_case{"device", make_device, fs::file_type::character},
                    special_output_case{"folder", make_folder, fs::file_type::directory}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Sound shorter than the picture ----

struct short_audio_case {
    const char* name;
    std::string (*clip)();
    const char* preset;
    const char* codec;
};

void PrintTo(const short_audio_case& c, std::ostream* out) { *out << c.name; }

class ConversionOfShortSound : public testing::TestWithParam<short_audio_case> {};

// Matroska gives every stream the container's length; the sound's own is shorter, and whole.
TEST_P(ConversionOfShortSound, KeepsTheSoundsLength) {
    const short_audio_case& c = GetParam();
    const std::string source = c.clip();
    test::scratch_dir dir;
    const std::string output = dir.file(std::string("out.") + c.preset);
    const auto reports = convert(source, output, preset({{"preset", c.preset}}));
    ASSERT_EQ(reports.back().state, remux::done);
    const std::string seconds = test::run_command(
        "ffprobe -v error -select_streams a:0 -show_entries format=duration -of csv=p=0 " +
        test::shell_quote(source));
    // The source's sound, measured by decoding it, against the output's.
    const auto decoded_seconds = [](const std::string& path) {
        const std::string log = test::run_command(
            "ffmpeg -nostdin -hide_banner -i " + test::shell_quote(path) +
            " -map 0:a:0 -f null - 2>&1 | grep -o 'time=[0-9:.]*' | tail -1");
        int h = 0, m = 0;
        double s = 0;
        std::sscanf(log.c_str(), "time=%d:%d:%lf", &h, &m, &s);
        return h * 3600 + m * 60 + s;
    };
    const double sound = decoded_seconds(source);
    EXPECT_LT(sound, std::stod(seconds) - 0.5) << "the clip's sound is not shorter";
    EXPECT_NEAR(decoded_seconds(output), sound, 0.1);
    EXPECT_NE(test::probe(output).dump().find(c.codec), std::string::npos);
}

std::string mkv() { return test::mkv_short_audio(); }
std::string webm() { return test::webm_short_audio(); }

INSTANTIATE_TEST_SUITE_P(
    Clips, ConversionOfShortSound,
    testing::Values(short_audio_case{"mkv_mp3", mkv, "mp3", "mp3"},
                    short_audio_case{"mkv_m4a", mkv, "m4a", "aac"},
                    short_audio_case{"mkv_ogg", mkv, "ogg", "vorbis"},
                    short_audio_case{"webm_mp3", webm, "mp3", "mp3"},
                    short_audio_case{"webm_m4a", webm, "m4a", "aac"},
                    short_audio_case{"webm_ogg", webm, "ogg", "vorbis"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Temporary files ----

// While it is written the output has a temporary name that ends in the real extension; what a
// dead process left beside the same output goes, anything else stays.
TEST(ConversionTemporaryFile, HasTheRealExtensionAndStaleOnesGo) {
    test::scratch_dir dir;
    const std::string pid = std::to_string(::getpid());
    const std::vector<std::string> kept = {
        "out." + pid + "-0a1b2c3d.part.m4a",  // this process's: a job of ours may write it
        "out.1-0a1b2c3d.part.m4a",             // a running process's
        "other.999999999-0a1b2c3d.part.m4a",   // another output's
        "out.999999999-0a1b2c3d.part.mp3",     // another output's
        "out.999999999-xyz.part.m4a"};         // not a temporary name
    const std::string stale = "out.999999999-0a1b2c3d.part.m4a";  // no such process
    for (const std::string& name : kept)
        std::ofstream(dir.file(name)).put('x');
    std::ofstream(dir.file(stale)).put('x');

    std::vector<std::string> seen;
    std::mutex seen_mutex;
    report_recorder recorder;
    const remux::state_callback record = recorder.callback();
    const auto handle = convert_video_to_audio(
        test::h264_aac_128k(), dir.file("out.m4a"),
        [&](remux::State state, double value) {
            if (state == remux::progress) {
                std::lock_guard<std::mutex> lock(seen_mutex);
                if (seen.empty())
                    seen = test::folder_names(dir.str());
            }
            record(state, value);
        },
        preset({{"preset", "m4a"}, {"audio-bitrate", "256000"}}), true, nullptr);
    ASSERT_TRUE(recorder.wait_final());
    handle->wait();
    ASSERT_EQ(recorder.reports().back().state, remux::done);

    const std::regex ours("out\\." + pid + "-[0-9a-f]{8}\\.part\\.m4a");
    std::lock_guard<std::mutex> lock(seen_mutex);
    const auto writing = std::count_if(seen.begin(), seen.end(), [&](const std::string& name) {
        return std::regex_match(name, ours) && name != kept[0];
    });
    EXPECT_EQ(writing, 1) << "no temporary file of the running job";
    std::vector<std::string> expected = kept;
    expected.push_back("out.m4a");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(test::folder_names(dir.str()), expected);
}

struct long_name_case {
    const char* name;
    std::string stem;              // the output's name is this and ".m4a": 255 bytes in all
    std::size_t temporary_stem;    // bytes of it in a temporary name
};

void PrintTo(const long_name_case& c, std::ostream* out) { *out << c.name; }

class ConversionAtTheNameLimit : public testing::TestWithParam<long_name_case> {};

// An output named up to the folder's limit converts: its temporary name, longer by the id, gets a
// shortened stem, cut between characters; a dead process's leftover of that name goes.
TEST_P(ConversionAtTheNameLimit, WritesTheFullNameAndLeavesNothingElse) {
    const long_name_case& c = GetParam();
    test::scratch_dir dir;
    const std::string name = c.stem + ".m4a";
    ASSERT_EQ(name.size(), 255u);
    const std::string stale = c.stem.substr(0, c.temporary_stem) + ".999999999-0a1b2c3d.part.m4a";
    std::ofstream(dir.file(stale)).put('x');
    ASSERT_TRUE(fs::exists(dir.file(stale)));

    const auto reports = convert(test::h264_aac_128k(), dir.file(name),
                                 preset({{"preset", "m4a"}, {"audio-bitrate", "256000"}}));
    ASSERT_EQ(reports.back().state, remux::done);
    EXPECT_EQ(test::folder_names(dir.str()), std::vector<std::string>{name});
}

// 76 three-byte characters, then ASCII: the 227 bytes a temporary name has room for end inside
// the 76th character, which is left out whole.
std::string wide_characters_first() {
    std::string stem;
    for (int i = 0; i < 76; ++i)
        stem += "\xe6\x97\xa5";
    return stem + std::string(23, 'a');
}

INSTANTIATE_TEST_SUITE_P(
    Names, ConversionAtTheNameLimit,
    testing::Values(long_name_case{"ascii", std::string(251, 'a'), 227},
                    long_name_case{"utf8", wide_characters_first(), 225}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Shutdown ----

TEST(ConverterShutdown, CancelsRunningJobsAndStartsAgainLater) {
    test::scratch_dir dir;
    report_recorder recorder;
    const auto handle = convert_video_to_audio(test::h264_aac_10s(), dir.file("out.mp3"),
                                               recorder.callback(), preset({{"preset", "mp3"}}),
                                               true, nullptr);
    ASSERT_TRUE(recorder.wait_for(remux::progress));
    shutdown_converter();
    // Every report has been made by now, without waiting on the handle.
    const auto finals = recorder.finals();
    ASSERT_EQ(finals.size(), 1u);
    EXPECT_EQ(finals[0].state, remux::canceled);
    EXPECT_TRUE(handle->wait_for(0));
    EXPECT_TRUE(test::folder_names(dir.str()).empty());

    const auto again = convert(test::h264_aac_128k(), dir.file("again.mp3"),
                               preset({{"preset", "mp3"}}));
    EXPECT_EQ(again.back().state, remux::done);
}

}  // namespace
}  // namespace media
}  // namespace vantel
