/*
 * Tests how decoder information is copied out of an FFmpeg codec context. create_ff_decoder_info
 * picks an audio, video or plain form from the codec type. Each form copies the common fields, and
 * extradata and quantizer matrices are held in storage of its own. make_context fills a context
 * with distinct known values, including ones wider than 32 bits, so each field can be checked
 * after the copy. Further tests cover null contexts and codec name lookup by identifier.
 */
#include "ffmpeg/ff_decoder_info.h"

#include <gtest/gtest.h>

#include <cstring>

#include <boost/pointer_cast.hpp>

#include "core/errors.h"
#include "ffmpeg/av_ptr.h"
#include "ffmpeg/ff_codec.h"

namespace vantel {
namespace media {
namespace {

// The context is allocated without a codec; a failed allocation becomes bad_alloc. Each field gets
// a distinct value so a field copied from the wrong source is caught.
AVCodecContextPtr make_context(AVMediaType type) {
    AVCodecContextPtr context = make_codec_context_ptr(avcodec_alloc_context3(nullptr));
    if (!context)
        throw std::bad_alloc();
    context->codec_type = type;
    context->codec_id = AV_CODEC_ID_MPEG4;
    context->codec_tag = MKTAG('m', 'p', '4', 'v');
    context->profile = 3;
    context->level = 5;
    context->time_base = {1, 25};
    // 5,000,000,000 needs more than 32 bits and is read back unchanged, unlike bit_rate below.
    context->rc_max_rate = 5'000'000'000;
    context->rc_buffer_size = 1'000'000;
    // Above 2^31 - 1: the interface reports the low 32 bits.
    context->bit_rate = 0x1'2345'6789;
    return context;
}

struct kind_case {
    const char* name;
    AVMediaType type;
    bool audio;
    bool video;
};

void PrintTo(const kind_case& c, std::ostream* out) { *out << c.name; }

class FFDecoderInfoKind : public testing::TestWithParam<kind_case> {};

// Every codec type gets the same common fields; only the form of the result depends on the type.
TEST_P(FFDecoderInfoKind, FormMatchesTheCodecTypeAndCopiesCommonFields) {
    const kind_case& c = GetParam();
    const AVCodecContextPtr context = make_context(c.type);
    const decoder_info_ptr info = create_ff_decoder_info(context.get());
    // Subtitle, data and unknown types get neither the audio nor the video form.
    EXPECT_EQ(boost::dynamic_pointer_cast<audio_decoder_info>(info) != nullptr, c.audio);
    EXPECT_EQ(boost::dynamic_pointer_cast<video_decoder_info>(info) != nullptr, c.video);
    EXPECT_EQ(info->codec_type(), c.type);
    EXPECT_EQ(info->codec_id(), AV_CODEC_ID_MPEG4);
    EXPECT_EQ(info->codec_tag(), context->codec_tag);
    EXPECT_EQ(info->profile(), 3);
    EXPECT_EQ(info->level(), 5);
    // 0x1'2345'6789 keeps only its low 32 bits, giving 0x2345'6789.
    EXPECT_EQ(info->bit_rate(), 0x2345'6789);
    EXPECT_EQ(av_cmp_q(info->time_base(), AVRational{1, 25}), 0);
    EXPECT_EQ(info->rc_max_rate(), 5'000'000'000);
    EXPECT_EQ(info->rc_buffer_size(), 1'000'000);
    // Information built from a context has an empty description and is never reported as empty.
    EXPECT_EQ(info->description(), "");
    EXPECT_FALSE(info->is_empty());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FFDecoderInfoKind,
    testing::Values(kind_case{"video", AVMEDIA_TYPE_VIDEO, false, true},
                    kind_case{"audio", AVMEDIA_TYPE_AUDIO, true, false},
                    kind_case{"subtitle", AVMEDIA_TYPE_SUBTITLE, false, false},
                    kind_case{"data", AVMEDIA_TYPE_DATA, false, false},
                    kind_case{"unknown", AVMEDIA_TYPE_UNKNOWN, false, false}),
    [](const testing::TestParamInfo<kind_case>& info) { return std::string(info.param.name); });

TEST(FFDecoderInfo, ExtradataIsAnOwnCopyFollowedByZeroPadding) {
    const AVCodecContextPtr context = make_context(AVMEDIA_TYPE_AUDIO);
    const std::uint8_t bytes[] = {1, 2, 3, 4, 5};
    // av_mallocz zeroes the buffer, including the padding after the five bytes.
    context->extradata =
        static_cast<std::uint8_t*>(av_mallocz(sizeof bytes + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(context->extradata, bytes, sizeof bytes);
    context->extradata_size = sizeof bytes;
    const decoder_info_ptr info = create_ff_decoder_info(context.get());
    // Changing the context after the copy must not show up in the information, which proves the
    // bytes were copied.
    context->extradata[0] = 99;

    ASSERT_NE(info->extradata(), nullptr);
    EXPECT_NE(info->extradata(), context->extradata);
    EXPECT_EQ(info->extradata_size(), 5);
    EXPECT_EQ(std::memcmp(info->extradata(), bytes, sizeof bytes), 0);
    // The copy is followed by AV_INPUT_BUFFER_PADDING_SIZE zero bytes.
    for (int i = 0; i < AV_INPUT_BUFFER_PADDING_SIZE; ++i)
        ASSERT_EQ(info->extradata()[sizeof bytes + i], 0) << i;
}

TEST(FFDecoderInfo, NoExtradataGivesNull) {
    const AVCodecContextPtr context = make_context(AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(create_ff_decoder_info(context.get())->extradata(), nullptr);
}

TEST(FFVideoDecoderInfo, CopiesPictureFieldsAndMatrices) {
    const AVCodecContextPtr context = make_context(AVMEDIA_TYPE_VIDEO);
    context->width = 320;
    context->height = 180;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->has_b_frames = 2;
    context->sample_aspect_ratio = {4, 3};
    context->refs = 4;
    // 64 entries of 16 bits, 128 bytes in all, compared byte for byte below. The inter matrix is
    // left null and must stay null.
    context->intra_matrix = static_cast<std::uint16_t*>(av_malloc(64 * sizeof(std::uint16_t)));
    for (int i = 0; i < 64; ++i)
        context->intra_matrix[i] = static_cast<std::uint16_t>(i + 8);

    const auto info = boost::make_shared<ff_video_decoder_info>(context.get());
    EXPECT_EQ(info->width(), 320);
    EXPECT_EQ(info->height(), 180);
    EXPECT_EQ(info->pixel_format(), AV_PIX_FMT_YUV420P);
    // has_b_frames is 2 in the context and reported as a flag.
    EXPECT_TRUE(info->has_b_frames());
    EXPECT_EQ(av_cmp_q(info->sample_aspect_ratio(), AVRational{4, 3}), 0);
    EXPECT_EQ(info->refs(), 4);
    EXPECT_EQ(info->inter_matrix(), nullptr);
    ASSERT_NE(info->intra_matrix(), nullptr);
    EXPECT_NE(info->intra_matrix(), context->intra_matrix);
    EXPECT_EQ(std::memcmp(info->intra_matrix(), context->intra_matrix, 128), 0);
}

TEST(FFAudioDecoderInfo, TakesChannelsFromTheLayout) {
    const AVCodecContextPtr context = make_context(AVMEDIA_TYPE_AUDIO);
    context->sample_rate = 48000;
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context->block_align = 1536;
    // The 5.1 mask has six bits, so six channels are reported.
    av_channel_layout_from_mask(&context->ch_layout, AV_CH_LAYOUT_5POINT1);

    const auto info = boost::make_shared<ff_audio_decoder_info>(context.get());
    EXPECT_EQ(info->sample_rate(), 48000);
    EXPECT_EQ(info->channels(), 6);
    EXPECT_EQ(info->channel_layout(), AV_CH_LAYOUT_5POINT1);
    EXPECT_EQ(info->sample_format(), AV_SAMPLE_FMT_FLTP);
    EXPECT_EQ(info->block_align(), 1536);

    // A layout that is not a mask (channel count only) reports no mask.
    av_channel_layout_uninit(&context->ch_layout);
    // The default layout for 3 channels is forced to unspecified order, so there is no mask to
    // report and 0 comes back.
    av_channel_layout_default(&context->ch_layout, 3);
    context->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
    EXPECT_EQ(boost::make_shared<ff_audio_decoder_info>(context.get())->channel_layout(), 0u);
}

// The audio form throws invalid_argument on null, while the other two entry points throw
// invalid_pointer.
TEST(FFDecoderInfo, NullContextIsRefused) {
    EXPECT_THROW((void)create_ff_decoder_info(static_cast<const AVCodecContext*>(nullptr)),
                 errors::invalid_pointer);
    EXPECT_THROW(ff_audio_decoder_info(nullptr), errors::invalid_argument);
    EXPECT_THROW(ff_video_decoder_info(nullptr), errors::invalid_pointer);
}

struct codec_name_case {
    const char* label;
    AVCodecID id;
    bool found;
};

void PrintTo(const codec_name_case& c, std::ostream* out) { *out << c.label; }

class CodecNames : public testing::TestWithParam<codec_name_case> {};

// The names found are those of a registered codec with that identifier.
TEST_P(CodecNames, NameARegisteredCodecOrNone) {
    const codec_name_case& c = GetParam();
    // Both names start as "kept", so a failed lookup is seen to leave them untouched.
    std::string name = "kept";
    std::string long_name = "kept";
    ASSERT_EQ(details::dt_get_codec_names(c.id, name, long_name), c.found);
    if (!c.found) {
        EXPECT_EQ(name, "kept");
        EXPECT_EQ(long_name, "kept");
        return;
    }
    // The name may belong to a decoder with another identifier or only to an encoder, so the
    // encoder list is tried as well. The long name must be that codec's.
    const AVCodec* codec = avcodec_find_decoder_by_name(name.c_str());
    if (!codec || codec->id != c.id)
        codec = avcodec_find_encoder_by_name(name.c_str());
    ASSERT_NE(codec, nullptr) << name;
    EXPECT_EQ(codec->id, c.id);
    EXPECT_EQ(long_name, codec->long_name);
}

// NONE and PROBE have no registered codec, so the lookup fails for them.
INSTANTIATE_TEST_SUITE_P(
    Ids, CodecNames,
    testing::Values(codec_name_case{"aac", AV_CODEC_ID_AAC, true},
                    codec_name_case{"mp3", AV_CODEC_ID_MP3, true},
                    codec_name_case{"h264", AV_CODEC_ID_H264, true},
                    codec_name_case{"mov_text", AV_CODEC_ID_MOV_TEXT, true},
                    codec_name_case{"none", AV_CODEC_ID_NONE, false},
                    codec_name_case{"probe_only", AV_CODEC_ID_PROBE, false}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace media
}  // namespace vantel
