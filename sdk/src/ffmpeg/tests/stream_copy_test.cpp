#include "ffmpeg/convert/stream_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "ffmpeg/convert/stream_copy_internal.h"
#include "ffmpeg/tests/convert_test_support.h"
#include "tests/boost_log_capture.h"

namespace vantel {
namespace media {
namespace {

using details::remux_subtitle_entry;
using namespace std::chrono_literals;

// One packet as ffprobe lists it.
struct listed_packet {
    int stream = 0;
    double time = 0;      // pts, seconds
    double dts = 0;       // seconds
    double duration = 0;  // seconds
    int size = 0;
};

std::vector<listed_packet> list_packets(const std::string& path, const std::string& streams = "") {
    const nlohmann::json json = testing_support::ffprobe_json(
        path, (streams.empty() ? "" : "-select_streams " + streams + " ") +
                  "-show_entries packet=stream_index,pts_time,dts_time,duration_time,size");
    std::vector<listed_packet> packets;
    const auto number = [](const nlohmann::json& packet, const char* key) {
        return packet.contains(key) ? std::stod(packet[key].get<std::string>()) : 0.0;
    };
    for (const auto& packet : json.value("packets", nlohmann::json::array()))
        packets.push_back({packet["stream_index"].get<int>(), number(packet, "pts_time"),
                           number(packet, "dts_time"), number(packet, "duration_time"),
                           std::stoi(packet["size"].get<std::string>())});
    return packets;
}

// The cues of a subtitle stream: MP4's empty gap samples (2 bytes: a zero text length) left out.
std::vector<listed_packet> list_cues(const std::string& path) {
    std::vector<listed_packet> cues = list_packets(path, "s:0");
    cues.erase(std::remove_if(cues.begin(), cues.end(),
                              [](const listed_packet& p) { return p.size <= 2; }),
               cues.end());
    return cues;
}

// The codec name and tags of every stream of `path`, by type.
std::multimap<std::string, nlohmann::json> streams_by_type(const std::string& path) {
    std::multimap<std::string, nlohmann::json> streams;
    const nlohmann::json probed = test::probe(path);
    for (const auto& stream : probed.value("streams", nlohmann::json::array()))
        streams.emplace(stream["codec_type"].get<std::string>(), stream);
    return streams;
}

// Runs one copy through the asynchronous entry and waits for it.
std::vector<test::report_recorder::report> copy_with_subtitles(
    const std::string& video, const std::string& audio,
    const std::vector<remux_subtitle_entry>& subtitles, const std::string& output,
    const std::string& format, int allow_missing_audio = 0) {
    test::report_recorder recorder;
    const auto settings = media_settings::create()->set("output-format", format);
    const boost::shared_ptr<Controller> handle = remux::remux_async(
        video, audio, subtitles, output, settings, recorder.callback(), allow_missing_audio);
    EXPECT_TRUE(recorder.wait_final(60s));
    handle->wait();
    return recorder.reports();
}

void expect_done_once(const std::vector<test::report_recorder::report>& reports) {
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].state, remux::done);
    EXPECT_EQ(reports[0].value, 1.0);
}

// ---- Subtitles ----

struct subtitle_case {
    const char* name;
    const char* source;  // holds the sound and the cues, or only the cues (SubRip text)
    const char* format;  // the output container
    const char* codec;   // the subtitle codec the output carries
    const char* language;
};

void PrintTo(const subtitle_case& c, std::ostream* out) { *out << c.name; }

class StreamCopySubtitles : public testing::TestWithParam<subtitle_case> {};

// The cues arrive re-encoded for the container, each at its time and for its length; the sound
// is copied packet for packet.
TEST_P(StreamCopySubtitles, CarriesTheCuesWithTheirTimes) {
    const subtitle_case& c = GetParam();
    const std::string source = test::media_path(c.source);
    const bool cues_only = std::string(c.source).find(".srt") != std::string::npos;
    const std::string audio = cues_only ? test::media_path("aac_mono_22k.m4a") : source;
    test::scratch_dir dir;
    const std::string output = dir.file("out");
    expect_done_once(copy_with_subtitles("", audio, {{source, c.language}}, output, c.format));

    const auto streams = streams_by_type(output);
    ASSERT_EQ(streams.count("subtitle"), 1u);
    const nlohmann::json& subtitle = streams.find("subtitle")->second;
    EXPECT_EQ(subtitle["codec_name"], c.codec);
    // Matroska stores "und" as the absence of a language.
    const std::string language =
        subtitle.value("tags", nlohmann::json::object()).value("language", "und");
    EXPECT_EQ(language, *c.language ? c.language : "und");

    const std::vector<listed_packet> expected = list_cues(source);
    const std::vector<listed_packet> copied = list_cues(output);
    ASSERT_EQ(copied.size(), expected.size());
    ASSERT_FALSE(copied.empty());
    // Containers may move every time alike (a muxer's start offset); each cue keeps its place
    // relative to the first, and its length.
    for (std::size_t i = 0; i < copied.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(copied[i].time - copied[0].time, expected[i].time - expected[0].time, 0.002);
        EXPECT_NEAR(copied[i].duration, expected[i].duration, 0.002);
    }
    EXPECT_NEAR(copied[0].time, expected[0].time, 0.05);

    EXPECT_EQ(test::audio_packets_md5(output), test::audio_packets_md5(audio));
    EXPECT_EQ(list_packets(output, "a:0").size(), list_packets(audio, "a:0").size());
}

INSTANTIATE_TEST_SUITE_P(
    Sources, StreamCopySubtitles,
    testing::Values(
        subtitle_case{"subrip_file_into_mp4", "cues.srt", "mp4", "mov_text", "eng"},
        subtitle_case{"subrip_file_into_matroska", "cues.srt", "matroska", "ass", "eng"},
        subtitle_case{"subrip_in_matroska_into_mp4", "cues_srt.mkv", "mp4", "mov_text", "fra"},
        subtitle_case{"ass_in_matroska_into_matroska", "cues_ass.mkv", "matroska", "ass", ""},
        subtitle_case{"ass_in_matroska_into_mp4", "cues_ass.mkv", "mp4", "mov_text", "deu"},
        subtitle_case{"mov_text_in_mp4_into_matroska", "cues_mov_text.mp4", "matroska", "ass",
                      "eng"},
        subtitle_case{"mov_text_in_mp4_into_mp4", "cues_mov_text.mp4", "mp4", "mov_text", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct left_out_case {
    const char* name;
    const char* audio;
    const char* subtitles;  // a clip name, or a file that does not exist
    const char* format;
};

void PrintTo(const left_out_case& c, std::ostream* out) { *out << c.name; }

class StreamCopySubtitlesLeftOut : public testing::TestWithParam<left_out_case> {};

// What cannot become a subtitle of the output is left out; the sound is copied all the same.
TEST_P(StreamCopySubtitlesLeftOut, CopiesTheSoundWithoutThem) {
    const left_out_case& c = GetParam();
    const std::string audio = test::media_path(c.audio);
    test::scratch_dir dir;
    const std::string output = dir.file("out");
    expect_done_once(copy_with_subtitles("", audio, {{test::media_path(c.subtitles), "eng"}},
                                         output, c.format));
    const auto streams = streams_by_type(output);
    EXPECT_EQ(streams.count("subtitle"), 0u);
    EXPECT_EQ(streams.count("audio"), 1u);
    EXPECT_EQ(test::audio_packets_md5(output), test::audio_packets_md5(audio));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamCopySubtitlesLeftOut,
    testing::Values(
        // WebM takes no subtitles of these kinds.
        left_out_case{"webm_output", "vorbis_audio.webm", "cues.srt", "webm"},
        left_out_case{"file_without_subtitles", "aac_mono_22k.m4a", "aac_mono_22k.m4a", "mp4"},
        left_out_case{"missing_file", "aac_mono_22k.m4a", "no_such_cues.srt", "matroska"}),
    [](const auto& info) { return std::string(info.param.name); });

struct odd_cue_case {
    const char* name;
    const char* subtitles;  // cues at 0.2 s and 2 s, then an odd one; or the odd one alone
    const char* format;
    bool alone;             // the odd cue is the file's only one
    double odd_start;       // seconds
    double odd_length;      // seconds, when the output stores the odd cue; 0 when it cannot
    const char* warning;    // what the log says of a cue left out
};

void PrintTo(const odd_cue_case& c, std::ostream* out) { *out << c.name; }

class StreamCopyOddCue : public testing::TestWithParam<odd_cue_case> {};

// A cue that ends before it starts, lasts longer than the output stores, or starts further
// after the sample before it than the output stores, is left out with a line in the log; the
// cues around it and the sound are copied.
TEST_P(StreamCopyOddCue, IsLeftOutUnlessTheOutputStoresIt) {
    const odd_cue_case& c = GetParam();
    const std::string audio = test::media_path("aac_mono_22k.m4a");
    test::scratch_dir dir;
    const std::string output = dir.file("out");
    testing_support::captured_log log;
    expect_done_once(copy_with_subtitles("", audio, {{test::media_path(c.subtitles), "eng"}},
                                         output, c.format));

    struct cue {
        double time, duration;  // seconds
    };
    std::vector<cue> expected;
    if (!c.alone)
        expected = {{0.2, 0.7}, {2.0, 0.6}};
    if (c.odd_length > 0)
        expected.push_back({c.odd_start, c.odd_length});
    const std::vector<listed_packet> copied = list_cues(output);
    ASSERT_EQ(copied.size(), expected.size());
    for (std::size_t i = 0; i < copied.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(copied[i].time - copied[0].time, expected[i].time - expected[0].time, 0.002);
        EXPECT_NEAR(copied[i].duration, expected[i].duration, 0.002);
    }
    if (!copied.empty()) {
        EXPECT_NEAR(copied[0].time, expected[0].time, 0.05);
    }
    EXPECT_EQ(test::audio_packets_md5(output), test::audio_packets_md5(audio));
    if (c.warning)
        EXPECT_NE(log.text().find("warning: do_remux: subtitle cue at " +
                                  std::to_string(std::llround(c.odd_start * 1000)) + " ms " +
                                  c.warning + "; left out"),
                  std::string::npos)
            << log.text();
    else
        EXPECT_EQ(log.text().find("left out"), std::string::npos) << log.text();
}

// 2^31 ms after the second cue ends at 2.6 s; 600 hours after the start. MP4 stores a sample
// at most 2^31 - 2 ms after the one before.
constexpr double gap_2p31_start = 2.6 + 2147483.648;
constexpr double first_at_600h = 600 * 3600.0;

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamCopyOddCue,
    testing::Values(
        odd_cue_case{"backwards_subrip_into_mp4", "cues_backwards.srt", "mp4", false, 5.0, 0,
                     "ends before it starts"},
        odd_cue_case{"backwards_subrip_into_matroska", "cues_backwards.srt", "matroska", false,
                     5.0, 0, "ends before it starts"},
        odd_cue_case{"backwards_webvtt_into_mp4", "cues_backwards.vtt", "mp4", false, 5.0, 0,
                     "ends before it starts"},
        odd_cue_case{"backwards_webvtt_into_matroska", "cues_backwards.vtt", "matroska", false,
                     5.0, 0, "ends before it starts"},
        odd_cue_case{"597_hours_into_mp4", "cues_597h.vtt", "mp4", false, 5.0, 0,
                     "lasts 2149200000 ms, longer than the output stores"},
        odd_cue_case{"597_hours_into_matroska", "cues_597h.vtt", "matroska", false, 5.0,
                     2149200.0, nullptr},
        odd_cue_case{"2600000_hours_into_matroska", "cues_2600000h.vtt", "matroska", false, 5.0,
                     0, "lasts 9360000000000 ms, longer than the output stores"},
        odd_cue_case{"gap_of_2p31_ms_into_mp4", "cues_gap_2p31.vtt", "mp4", false,
                     gap_2p31_start, 0, "comes 2147483648 ms after the sample before it, "
                                        "further than the output stores"},
        odd_cue_case{"gap_of_2p31_ms_into_matroska", "cues_gap_2p31.vtt", "matroska", false,
                     gap_2p31_start, 0.5, nullptr},
        odd_cue_case{"gap_of_2p31_less_1_ms_into_mp4", "cues_gap_2p31_less_1.vtt", "mp4", false,
                     gap_2p31_start - 0.001, 0, "comes 2147483647 ms after the sample before it, "
                                                "further than the output stores"},
        odd_cue_case{"gap_of_2p31_less_2_ms_into_mp4", "cues_gap_2p31_less_2.vtt", "mp4", false,
                     gap_2p31_start - 0.002, 0.5, nullptr},
        odd_cue_case{"first_cue_at_600_hours_into_mp4", "cues_first_at_600h.vtt", "mp4", true,
                     first_at_600h, 0, "comes 2160000000 ms after the sample before it, "
                                       "further than the output stores"},
        odd_cue_case{"first_cue_at_600_hours_into_matroska", "cues_first_at_600h.vtt",
                     "matroska", true, first_at_600h, 0.5, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Each subtitle stream keeps its marks: a player shows the default one unasked and the forced
// one (foreign speech) even with subtitles off.
TEST(StreamCopy, SubtitlesKeepTheirDefaultAndForcedMarks) {
    const std::string audio = test::media_path("aac_mono_22k.m4a");
    test::scratch_dir dir;
    const std::string output = dir.file("out.mkv");
    expect_done_once(copy_with_subtitles("", audio,
                                         {{test::media_path("cues_default.mkv"), "eng"},
                                          {test::media_path("cues_forced.mkv"), "deu"}},
                                         output, "matroska"));
    std::vector<nlohmann::json> subtitles;
    const auto streams = streams_by_type(output);
    for (auto [at, end] = streams.equal_range("subtitle"); at != end; ++at)
        subtitles.push_back(at->second["disposition"]);
    ASSERT_EQ(subtitles.size(), 2u);
    EXPECT_EQ(subtitles[0]["default"], 1);
    EXPECT_EQ(subtitles[0]["forced"], 0);
    EXPECT_EQ(subtitles[1]["default"], 0);
    EXPECT_EQ(subtitles[1]["forced"], 1);
}

// A copy left with nothing to write (no sound, and no cue that could be read) fails and
// leaves no file.
TEST(StreamCopy, NothingToCopyFailsAndLeavesNothing) {
    const std::string cues = test::media_path("cues_not_utf8.srt");
    test::scratch_dir dir;
    const std::string output = dir.file("out.mkv");
    const auto reports = copy_with_subtitles("", cues, {{cues, "eng"}}, output, "matroska", 1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].state, remux::failed);
    EXPECT_TRUE(test::folder_names(dir.path().string()).empty());
}

// ---- Video and sound ----

// Picture and sound of one file copied together: every packet arrives, and the file holds
// them interleaved by time.
TEST(StreamCopy, CopiesVideoAndSoundInterleaved) {
    const std::string source = test::media_path("h264_aac_stereo.mp4");
    test::scratch_dir dir;
    const std::string output = dir.file("out.mp4");
    test::report_recorder recorder;
    const boost::shared_ptr<Controller> handle = remux::remux_async(
        source, source, output, recorder.callback(), media_settings::create());
    ASSERT_TRUE(recorder.wait_final(60s));
    handle->wait();
    expect_done_once(recorder.reports());

    const vantel::test::probed_file in = vantel::test::probe_file(source);
    const vantel::test::probed_file out = vantel::test::probe_file(output);
    ASSERT_EQ(out.streams.size(), 2u);
    EXPECT_EQ(out.streams[0].media_type, AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(out.streams[1].media_type, AVMEDIA_TYPE_AUDIO);
    for (const vantel::test::probed_stream& stream : out.streams) {
        const auto same = std::find_if(in.streams.begin(), in.streams.end(), [&](const auto& s) {
            return s.media_type == stream.media_type;
        });
        ASSERT_NE(same, in.streams.end());
        EXPECT_EQ(stream.packets, same->packets);
    }
    // In file order no packet lies more than a second behind the latest one of the other
    // stream: a reader never has to skip far ahead for the next picture or sound.
    std::map<int, double> latest;
    for (const listed_packet& packet : list_packets(output)) {
        for (const auto& [stream, dts] : latest) {
            if (stream != packet.stream) {
                EXPECT_LT(dts - packet.dts, 1.0) << "stream " << packet.stream;
            }
        }
        latest[packet.stream] = std::max(latest[packet.stream], packet.dts);
    }
}

struct missing_audio_case {
    const char* name;
    int allow_missing_audio;
    remux::State state;
};

void PrintTo(const missing_audio_case& c, std::ostream* out) { *out << c.name; }

class StreamCopyWithoutSound : public testing::TestWithParam<missing_audio_case> {};

TEST_P(StreamCopyWithoutSound, FailsUnlessAllowed) {
    const missing_audio_case& c = GetParam();
    const std::string source = test::media_path("video_only.mp4");
    test::scratch_dir dir;
    const std::string output = dir.file("out.mp4");
    const auto reports =
        copy_with_subtitles(source, source, {}, output, "mp4", c.allow_missing_audio);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].state, c.state);
    if (c.state != remux::done) {
        EXPECT_FALSE(std::filesystem::exists(output));
        return;
    }
    const auto streams = streams_by_type(output);
    EXPECT_EQ(streams.count("video"), 1u);
    EXPECT_EQ(streams.count("audio"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamCopyWithoutSound,
    testing::Values(missing_audio_case{"refused", 0, remux::failed},
                    missing_audio_case{"allowed", 1, remux::done}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The audio entries ----

TEST(StreamCopy, ConvertAudioAsyncCopiesTheSound) {
    const std::string source = test::media_path("h264_aac_stereo.mp4");
    test::scratch_dir dir;
    const std::string output = dir.file("out.m4a");
    test::report_recorder recorder;
    const boost::shared_ptr<Controller> handle =
        remux::convert_audio_async(source, output, recorder.callback(),
                                   media_settings::create()->set("output-format", "ipod"), {});
    ASSERT_TRUE(recorder.wait_final(60s));
    handle->wait();
    expect_done_once(recorder.reports());
    const auto streams = streams_by_type(output);
    EXPECT_EQ(streams.size(), 1u);
    EXPECT_EQ(test::audio_packets_md5(output), test::audio_packets_md5(source));
}

// The copy entry frames the copy's own lines with lines of its own: starts outside in, ends
// inside out, and a failure is written once, by the copy.
TEST(StreamCopy, AudioEntryWritesItsOwnFrame) {
    const std::string source = test::media_path("aac_mono_22k.m4a");
    test::scratch_dir dir;
    const std::string output = dir.file("out.m4a");
    const std::string audio = "<audio: " + source + "; output: " + output + "; >";
    const std::string remux = "<video: ; audio: " + source + "; output: " + output + "; >";
    testing_support::captured_log log;
    test::report_recorder recorder;
    remux::convert_audio_sync(nullptr, source, output, recorder.callback(),
                              media_settings::create()->set("output-format", "no-such-muxer"),
                              nullptr);
    ASSERT_EQ(recorder.reports().size(), 1u);
    EXPECT_EQ(recorder.reports()[0].state, remux::failed);
    const std::string text = log.text();
    const std::vector<std::string> order = {
        "info: Start remux: " + audio, "info: Start remux: " + remux,
        "error: do_remux: can't find output format", "info: End remux: " + remux,
        "info: End remux: " + audio};
    std::size_t at = 0;
    for (const std::string& line : order) {
        const std::size_t found = text.find(line + "\n", at);
        ASSERT_NE(found, std::string::npos) << line << "\nin\n" << text;
        at = found + line.size();
    }
    EXPECT_EQ(text.find("Cannot"), std::string::npos) << "a failure written twice";
}

}  // namespace
}  // namespace media
}  // namespace vantel
