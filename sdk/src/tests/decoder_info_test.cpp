/*
 * Checks that audio_decoder_info_simple::create reports the codec id, sample rate and channels it
 * was given, fixed values for the fields it does not take, and its own copy of the extradata
 * bytes.
 */
#include "pipeline/decoder_info.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace vantel {
namespace media {
namespace {

TEST(AudioDecoderInfoSimple, ReportsTheGivenValuesAndDefaults) {
    const audio_decoder_info_ptr info =
        audio_decoder_info_simple::create(86017, 44100, 2, nullptr, 0);
    // These fields come from create itself, not from its arguments: codec type 1, sample format 1,
    // time base 0/1 and channel layout 0.
    EXPECT_EQ(info->codec_type(), 1);
    EXPECT_EQ(info->codec_id(), 86017);
    EXPECT_EQ(info->sample_rate(), 44100);
    EXPECT_EQ(info->channels(), 2);
    EXPECT_EQ(info->sample_format(), 1);
    EXPECT_EQ(info->time_base().num, 0);
    EXPECT_EQ(info->time_base().den, 1);
    EXPECT_EQ(info->channel_layout(), 0u);
    EXPECT_EQ(info->extradata(), nullptr);
    EXPECT_EQ(info->extradata_size(), 0);
    EXPECT_FALSE(info->is_empty());
}

TEST(AudioDecoderInfoSimple, KeepsItsOwnCopyOfTheExtradata) {
    std::uint8_t bytes[] = {0x12, 0x10};
    const audio_decoder_info_ptr info =
        audio_decoder_info_simple::create(86018, 48000, 1, bytes, 2);
    // The caller's buffer is changed after create, but the info still reads 0x12, so it holds its
    // own copy.
    bytes[0] = 0;
    ASSERT_NE(info->extradata(), nullptr);
    EXPECT_EQ(info->extradata_size(), 2);
    EXPECT_EQ(info->extradata()[0], 0x12);
}

}  // namespace
}  // namespace media
}  // namespace vantel
