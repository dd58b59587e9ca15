/*
 * Tests how settings keys of the form ffmpeg/<group>/<name>[<type>] select FFmpeg options.
 * dt_match_ffmpeg_option splits a key into option name and type word when its group matches.
 * dt_set_ffmpeg_options applies the matching keys of one group to an AVCodecContext and its child
 * objects, converting each value by its type word. dt_set_ffmpeg_dict_options copies the matching
 * keys as text into an AVDictionary.
 */
#include "ffmpeg/ff_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

namespace vantel {
namespace media {
namespace {

struct match_case {
    const char* key;
    const char* group;
    bool matches;
    const char* name;
    const char* type;
};

// The row's name in CTest. Its list of a program's cases leaves out any case whose name holds a
// square bracket, and the bound and environment are set through that list: the key's brackets
// are shown as angle brackets.
std::ostream& operator<<(std::ostream& out, const match_case& c) {
    std::string key = c.key;
    std::replace(key.begin(), key.end(), '[', '<');
    std::replace(key.begin(), key.end(), ']', '>');
    return out << c.group << ": " << key;
}

class MatchFfmpegOption : public testing::TestWithParam<match_case> {};

// name and type start as "untouched", so a failed match that still wrote to an output would show.
TEST_P(MatchFfmpegOption, MatchesWholeKeyOfItsGroupOnly) {
    const match_case& c = GetParam();
    std::string name = "untouched";
    std::string type = "untouched";
    EXPECT_EQ(dt_match_ffmpeg_option(c.key, c.group, name, type), c.matches);
    EXPECT_EQ(name, c.matches ? c.name : "untouched");
    EXPECT_EQ(type, c.matches ? c.type : "untouched");
}

// The type word may be empty or any letters, such as Int. The key must start exactly with ffmpeg/,
// belong to the given group, end right after the closing bracket, and have a non-empty name.
// Letters, digits, colons, hyphens and underscores are allowed in the name; spaces, dots and a
// space in the type are not.
INSTANTIATE_TEST_SUITE_P(
    Keys, MatchFfmpegOption,
    testing::Values(
        match_case{"ffmpeg/video/b[int]", "video", true, "b", "int"},
        match_case{"ffmpeg/muxer/id3v2_version[int]", "muxer", true, "id3v2_version", "int"},
        match_case{"ffmpeg/muxer/a:b-c_9[]", "muxer", true, "a:b-c_9", ""},
        match_case{"ffmpeg/muxer/x[Int]", "muxer", true, "x", "Int"},
        match_case{"ffmpeg/video/b[int]", "muxer", false, "", ""},
        match_case{"ffmpeg/muxer/b[int]x", "muxer", false, "", ""},
        match_case{"ffmpeg/muxer/b", "muxer", false, "", ""},
        match_case{"ffmpeg/muxer/[int]", "muxer", false, "", ""},
        match_case{"ffmpeg/muxer/a b[int]", "muxer", false, "", ""},
        match_case{"ffmpeg/muxer/a.b[int]", "muxer", false, "", ""},
        match_case{"xffmpeg/muxer/b[int]", "muxer", false, "", ""},
        match_case{"ffmpeg/muxer/b[in t]", "muxer", false, "", ""}));

struct codec_context_deleter {
    // avcodec_free_context takes the address of the pointer, so unique_ptr needs this adapter.
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};

class SetFfmpegOptions : public testing::Test {
protected:
    // The context is made for the aac encoder, so its private options such as aac_pns can be
    // reached through AV_OPT_SEARCH_CHILDREN.
    SetFfmpegOptions() : context_(avcodec_alloc_context3(avcodec_find_encoder_by_name("aac"))) {}

    // Reads an integer option from the context or its children. If the read fails, the EXPECT
    // records it and -1 is returned.
    std::int64_t int_option(const char* name) {
        std::int64_t value = -1;
        EXPECT_GE(av_opt_get_int(context_.get(), name, AV_OPT_SEARCH_CHILDREN, &value), 0);
        return value;
    }

    std::unique_ptr<AVCodecContext, codec_context_deleter> context_;
    media_settings_ptr settings_ = media_settings::create();
};

TEST_F(SetFfmpegOptions, AppliesEachTypeWordToObjectAndChildren) {
    settings_->set("ffmpeg/video/b[int]", "96000")
        ->set("ffmpeg/video/qcomp[double]", "0.25")
        ->set("ffmpeg/video/aac_pns[integer]", "0")   // a private option of the encoder
        ->set("ffmpeg/video/maxrate[str]", "200000")
        ->set("ffmpeg/video/bufsize[Int]", "12345")   // unknown type word: logged only
        ->set("ffmpeg/muxer/minrate[int]", "777");    // another group
    dt_set_ffmpeg_options(context_.get(), "video", settings_);
    EXPECT_EQ(context_->bit_rate, 96000);
    EXPECT_FLOAT_EQ(context_->qcompress, 0.25F);
    EXPECT_EQ(int_option("aac_pns"), 0);
    // A [str] value still reaches the integer field maxrate as 200000.
    EXPECT_EQ(context_->rc_max_rate, 200000);
    EXPECT_EQ(context_->rc_buffer_size, 0);
    EXPECT_EQ(context_->rc_min_rate, 0);
}

// Keys are applied in settings order, so b[str] = 64000, set after b[int] = 96000, decides the bit
// rate.
TEST_F(SetFfmpegOptions, LaterKeyForTheSameOptionWins) {
    settings_->set("ffmpeg/video/b[int]", "96000")->set("ffmpeg/video/b[str]", "64000");
    dt_set_ffmpeg_options(context_.get(), "video", settings_);
    EXPECT_EQ(context_->bit_rate, 64000);
}

// Each bad text for an [int] key throws boost::bad_lexical_cast at bufsize. The b key set before
// it keeps 96000 and maxrate after it stays 0, showing keys are applied one by one and processing
// stops at the failing key. The bad values are a fraction, a leading space, an empty string and a
// number beyond int64.
TEST_F(SetFfmpegOptions, BadNumberStopsAtItsKey) {
    for (const char* bad : {"1.5", " 7", "", "99999999999999999999"}) {
        context_->bit_rate = 0;
        context_->rc_max_rate = 0;
        settings_ = media_settings::create()
                        ->set("ffmpeg/video/a_b[int]", "96000")  // "a_b" is no option: ignored
                        ->set("ffmpeg/video/b[int]", "96000")
                        ->set("ffmpeg/video/bufsize[int]", bad)
                        ->set("ffmpeg/video/maxrate[int]", "5000");
        EXPECT_THROW(dt_set_ffmpeg_options(context_.get(), "video", settings_),
                     boost::bad_lexical_cast)
            << bad;
        EXPECT_EQ(context_->bit_rate, 96000);
        EXPECT_EQ(context_->rc_max_rate, 0);
    }
}

// Only the two muxer keys are copied, under their option names and with their values as given. The
// type word is dropped, and an empty value still makes an entry, giving a count of 2.
TEST(SetFfmpegDictOptions, CopiesKeysOfTheGroupAsText) {
    AVDictionary* dict = nullptr;
    media_settings_ptr settings = media_settings::create()
                                      ->set("ffmpeg/muxer/id3v2_version[int]", "3")
                                      ->set("ffmpeg/muxer/title[]", "")
                                      ->set("ffmpeg/video/b[int]", "1");
    dt_set_ffmpeg_dict_options(&dict, "muxer", settings);
    ASSERT_NE(av_dict_get(dict, "id3v2_version", nullptr, 0), nullptr);
    EXPECT_STREQ(av_dict_get(dict, "id3v2_version", nullptr, 0)->value, "3");
    EXPECT_EQ(av_dict_count(dict), 2);
    av_dict_free(&dict);
}

}  // namespace
}  // namespace media
}  // namespace vantel
