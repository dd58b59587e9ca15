/*
 * Checks common_media_packet2. clone must copy every field, the payload with its zeroed padding,
 * and the side data. The tests also check a new packet's defaults and set_data's three ownership
 * modes, counted through counting_allocator. Finally, a copy without an allocator must be refused,
 * as must a null source for common_media_packet.
 */
#include "media/common_media_packet2.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

extern "C" {
#include <libavcodec/defs.h>
}

#include "media/common_media_packet.h"
#include "core/errors.h"

namespace vantel::media {
namespace {

// An empty payload must give the clone a null data pointer.
struct clone_row {
    const char* name;
    std::vector<std::uint8_t> payload;
};

void PrintTo(const clone_row& r, std::ostream* out) { *out << r.name; }

class PacketClone : public testing::TestWithParam<clone_row> {};

TEST_P(PacketClone, CopiesFieldsAndPadsThePayload) {
    const clone_row& r = GetParam();
    boost::shared_ptr<common_media_packet2> source = make_common_media_packet2();
    auto& set = *source->properties;
    std::vector<std::uint8_t> bytes = r.payload;
    // An empty vector's data() need not be null, so null is passed explicitly; dt_buffer_copy
    // makes the packet own its bytes.
    set.set_data(bytes.empty() ? nullptr : bytes.data(), bytes.size(), dt_buffer_copy);
    set.set_pts(dt_no_ts);
    set.set_dts(-7);
    set.set_stream_index(3);
    set.set_flags(1);
    set.set_duration(1024);
    set.set_position(4096);
    set.set_media_type(1);
    set.set_time_base({1, 44100});
    set.set_frame_rate({25, 1});
    // Priming to skip, as a demuxer marks the first packet of an AAC track.
    const std::uint8_t skip[10] = {0x00, 0x04};
    set.add_side_data(11, skip, sizeof skip);
    set.add_side_data(7, nullptr, 0);

    const media_packet_ptr copy = source->clone();
    // With the source freed first, any part of the copy still pointing into it shows up under a
    // memory checker.
    source.reset();  // the copy must not depend on its source
    ASSERT_EQ(copy->size(), static_cast<int>(r.payload.size()));
    if (r.payload.empty()) {
        EXPECT_EQ(copy->data(), nullptr);
    } else {
        ASSERT_NE(copy->data(), nullptr);
        EXPECT_TRUE(std::equal(r.payload.begin(), r.payload.end(), copy->data()));
        // The AV_INPUT_BUFFER_PADDING_SIZE bytes after the payload must all be zero.
        for (int i = 0; i < AV_INPUT_BUFFER_PADDING_SIZE; ++i)
            ASSERT_EQ(copy->data()[copy->size() + i], 0) << "padding byte " << i;
    }
    EXPECT_EQ(copy->pts(), dt_no_ts);
    EXPECT_EQ(copy->dts(), -7);
    EXPECT_EQ(copy->stream_index(), 3);
    EXPECT_EQ(copy->flags(), 1);
    EXPECT_EQ(copy->duration(), 1024);
    EXPECT_EQ(copy->position(), 4096);
    EXPECT_EQ(copy->media_type(), 1);
    // valid() stays false even though every field was set.
    EXPECT_FALSE(copy->valid());
    EXPECT_EQ(copy->time_base().den, 44100);
    EXPECT_EQ(copy->frame_rate().num, 25);
    EXPECT_EQ(copy->clone()->size(), copy->size());
    // The views point into the packet that gives them, so it is kept.
    const media_packet_ptr second = copy->clone();
    const std::vector<packet_side_data> side = second->side_data();
    ASSERT_EQ(side.size(), 2u);
    EXPECT_EQ(side[0].type, 11);
    // All ten bytes of skip count, not just the two non-zero ones.
    ASSERT_EQ(side[0].size, sizeof skip);
    EXPECT_TRUE(std::equal(skip, skip + sizeof skip, side[0].data));
    EXPECT_EQ(side[1].type, 7);
    // An entry with no data is still kept, with size 0.
    EXPECT_EQ(side[1].size, 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, PacketClone,
                         testing::Values(clone_row{"empty", {}},
                                         clone_row{"one_byte", {0xff}},
                                         clone_row{"frame", std::vector<std::uint8_t>(417, 0xaa)}),
                         [](const testing::TestParamInfo<clone_row>& info) {
                             return info.param.name;
                         });

// A new packet has no data, pts 0, media type -1, time base 0/1 and a frame rate with denominator
// 1.
TEST(MemoryPacket, StartsEmpty) {
    const auto p = make_common_media_packet2();
    EXPECT_EQ(p->data(), nullptr);
    EXPECT_EQ(p->size(), 0);
    EXPECT_EQ(p->pts(), 0);
    EXPECT_EQ(p->media_type(), -1);
    EXPECT_FALSE(p->valid());
    EXPECT_EQ(p->time_base().num, 0);
    EXPECT_EQ(p->time_base().den, 1);
    EXPECT_EQ(p->frame_rate().den, 1);
}

// Counts releases so ownership can be checked without touching freed memory.
int releases = 0;
// Gives the static AllocBuffer/FreeBuffer pair that common_media_packet2_t is built on; FreeBuffer
// counts each release and nulls the pointer.
struct counting_allocator {
    static std::uint8_t* AllocBuffer(std::size_t size) { return new std::uint8_t[size]; }
    static void FreeBuffer(std::uint8_t** buffer) {
        ++releases;
        delete[] *buffer;
        *buffer = nullptr;
    }
};

struct mode_row {
    const char* name;
    int mode;
    std::size_t size;
    bool same_pointer;  // the packet refers to the caller's buffer
    bool null_data;
    int expected_size;
    int releases;  // after the packet goes
};

void PrintTo(const mode_row& r, std::ostream* out) { *out << r.name; }

class MemoryPacketSetData : public testing::TestWithParam<mode_row> {};

TEST_P(MemoryPacketSetData, OwnershipByMode) {
    const mode_row& r = GetParam();
    releases = 0;
    // The buffer comes from new[], so it matches the delete[] in FreeBuffer when the packet takes
    // it.
    std::uint8_t* caller = counting_allocator::AllocBuffer(16);
    {
        auto packet = boost::make_shared<common_media_packet2_t<counting_allocator>>();
        packet->properties->set_data(caller, r.size, static_cast<dt_own_buffer_t>(r.mode));
        EXPECT_EQ(packet->data() == caller, r.same_pointer);
        EXPECT_EQ(packet->data() == nullptr, r.null_data);
        EXPECT_EQ(packet->size(), r.expected_size);
        // Nothing is released while the packet lives, whatever the mode.
        EXPECT_EQ(releases, 0);
    }
    EXPECT_EQ(releases, r.releases);
    // Only in take mode has the packet freed the buffer; in the others the test still owns it.
    if (r.mode != dt_buffer_take)
        delete[] caller;
}

// Borrow keeps the pointer and never frees it. Take keeps it and frees it once. Copy frees its own
// new buffer once, and a zero-size copy stores null and frees nothing. Mode 3 stores nothing at
// all.
INSTANTIATE_TEST_SUITE_P(
    Table, MemoryPacketSetData,
    testing::Values(mode_row{"borrow", dt_buffer_borrow, 16, true, false, 16, 0},
                    mode_row{"take", dt_buffer_take, 16, true, false, 16, 1},
                    mode_row{"copy", dt_buffer_copy, 16, false, false, 16, 1},
                    mode_row{"copy_nothing", dt_buffer_copy, 0, false, true, 0, 0},
                    mode_row{"unknown_mode", 3, 16, false, true, 0, 0}),
    [](const testing::TestParamInfo<mode_row>& info) { return info.param.name; });

struct no_alloc_allocator {
    // A null AllocBuffer leaves the copy mode nothing to allocate with.
    static constexpr std::uint8_t* (*AllocBuffer)(std::size_t) = nullptr;
    static void FreeBuffer(std::uint8_t**) {}
};

TEST(MemoryPacketSetData, CopyWithoutAllocatorIsRefused) {
    auto packet = boost::make_shared<common_media_packet2_t<no_alloc_allocator>>();
    std::uint8_t byte = 1;
    EXPECT_THROW(packet->properties->set_data(&byte, 1, dt_buffer_copy), errors::invalid_operation);
}

TEST(CommonMediaPacket, NullSourceIsRefused) {
    // A null source throws errors::invalid_pointer.
    EXPECT_THROW(common_media_packet(static_cast<const media_packet*>(nullptr)),
                 errors::invalid_pointer);
}

}  // namespace
}  // namespace vantel::media
