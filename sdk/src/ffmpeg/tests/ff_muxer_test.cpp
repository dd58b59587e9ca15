/*
 * Tests the FFmpeg file muxer ff_simple_media_muxer, the raw_file writer and media_muxer_creator's
 * identifier table across their life cycle: construction, set_options, set_metadata, open,
 * write_packet, close and destruction. MuxerTest makes an AAC or MP3 encoder, builds the muxer
 * from the encoder's codec context before opening the encoder, and feeds the muxer one second of
 * encoded sine. Failures are checked both as thrown media_muxer errors and as records counted in
 * the debug log. This shows a failure reported twice, or one that escapes a destructor instead of
 * being logged. Write failures come from /dev/full and from a close function that fails after
 * closing its file.
 */
#include "ffmpeg/ff_muxer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include <boost/exception/get_error_info.hpp>

#include "ffmpeg/encoder_factory.h"
#include "ffmpeg/tests/debug_log_support.h"
#include "ffmpeg/media_muxer_creator.h"
#include "pipeline/raw_file.h"
#include "media/audio_format.h"
#include "media/common_media_packet2.h"
#include "media/media_packet.h"
#include "output_test_support.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace vantel {
namespace media {
namespace {

// Registered during static initialization, so gtest sets up the debug log environment before the
// first test runs.
const auto* const environment =
    testing::AddGlobalTestEnvironment(new vantel::test::debug_log_environment("ff_muxer"));

// Reads the whole file as bytes; binary mode keeps header bytes such as the ID3 version exactly as
// written.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An opened AAC encoder with a muxer made for it, the order a conversion uses.
class MuxerTest : public testing::Test {
protected:
    // Creates the encoder but does not open it, so the muxer can still change its codec context.
    audio_encoder_queue_ptr make_encoder(const char* codec) {
        const audio_format_ptr format = audio_format::create(44100, dt_sample_s16, 2, 3);
        return create_audio_encoder("vantel/ffmpeg", format.get(),
                                    media_settings::create()->set("audio-codec", codec));
    }

    // The muxer is built before encoder_->open() because its constructor may set
    // AV_CODEC_FLAG_GLOBAL_HEADER on the context, and the encoder takes that flag into account
    // when it opens. An mp3 muxer gets libmp3lame; every other name gets AAC.
    media_muxer_ptr make_muxer(const char* name, const std::string& path) {
        encoder_ = make_encoder(name == std::string("mp3") ? "libmp3lame" : "aac");
        media_muxer_ptr muxer = boost::make_shared<ff_simple_media_muxer>(
            name, path, std::vector<void*>{encoder_->codec_context()});
        encoder_->open();
        return muxer;
    }

    // Encodes a second of sine and writes every packet; how many were written.
    std::size_t write_second(media_muxer& muxer) {
        const audio_format_ptr format = audio_format::create(44100, dt_sample_s16, 2, 3);
        encoder_->push(test::make_sine(*format, 44100, 0));
        // Flushing drains the encoder's delayed frames, so the loop below receives every packet of
        // the second.
        encoder_->flush();
        std::size_t written = 0;
        // pop returns a null pointer once the queue is empty, which ends the loop. Stream index 0
        // is the single stream the muxer was made with.
        for (; const media_packet_ptr packet = encoder_->pop(); ++written)
            muxer.write_packet(packet, 0);
        return written;
    }

    test::scratch_dir dir_;
    // Kept in the fixture so the encoder, whose codec context the muxer was given as a raw
    // pointer, outlives each test's muxer.
    audio_encoder_queue_ptr encoder_;
};

TEST_F(MuxerTest, GlobalHeaderFlagFollowsTheContainer) {
    // ipod (MP4) must set the global header flag on the context, and mp3 must leave it clear.
    for (const auto& [name, global] : {std::pair{"ipod", true}, std::pair{"mp3", false}}) {
        const audio_encoder_queue_ptr encoder = make_encoder("aac");
        auto* context = static_cast<AVCodecContext*>(encoder->codec_context());
        const ff_simple_media_muxer muxer(name, dir_.file("x"), {context});
        EXPECT_EQ((context->flags & AV_CODEC_FLAG_GLOBAL_HEADER) != 0, global) << name;
    }
}

TEST_F(MuxerTest, UnknownMuxerNameIsInvalidFormat) {
    EXPECT_THROW(ff_simple_media_muxer("no-such-muxer", dir_.file("x"), {}),
                 media_muxer::error_invalid_format);
}

// id3v2_version under the muxer group reaches the mp3 muxer's private option and shows as byte 3
// of the file, the major version after "ID3"; value "4" gives byte 4. The same key under the video
// group must not override it.
TEST_F(MuxerTest, MuxerOptionReachesThePrivateOptions) {
    for (const auto& [value, byte] : {std::pair{"3", 3}, std::pair{"4", 4}}) {
        const std::string path = dir_.file(std::string("id3v") + value + ".mp3");
        const media_muxer_ptr muxer = make_muxer("mp3", path);
        muxer->set_options(media_settings::create()
                               ->set("ffmpeg/muxer/id3v2_version[int]", value)
                               ->set("ffmpeg/video/id3v2_version[int]", "2"));
        muxer->open();
        write_second(*muxer);
        muxer->close();
        const std::string bytes = read_file(path);
        ASSERT_GT(bytes.size(), 4U);
        EXPECT_EQ(bytes.substr(0, 3), "ID3");
        EXPECT_EQ(bytes[3], byte);
    }
}

// Only keys of the form metadata:<tag> become tags, and text after a second colon is dropped:
// metadata:artist:ignored gives artist. A bare "metadata" key and a key without the prefix are
// left out.
TEST_F(MuxerTest, MetadataKeysBecomeContainerTags) {
    const std::string path = dir_.file("tags.mp3");
    const media_muxer_ptr muxer = make_muxer("mp3", path);
    muxer->set_metadata(media_settings::create()
                            ->set("metadata:title", "Song")
                            ->set("metadata:artist:ignored", "Band")
                            ->set("metadata", "no tag")
                            ->set("album", "no tag"));
    muxer->open();
    write_second(*muxer);
    muxer->close();
    const nlohmann::json tags = test::probe(path)["format"]["tags"];
    EXPECT_EQ(tags["title"], "Song");
    EXPECT_EQ(tags["artist"], "Band");
    EXPECT_FALSE(tags.contains("album"));
    EXPECT_FALSE(tags.contains("metadata"));
}

// The name holds concat:, | and ?, which FFmpeg's URL handling knows as a protocol prefix and
// separators. The file must still be created under that exact name and hold the encoded data.
TEST_F(MuxerTest, PathIsAPlainFileNeverAUrl) {
    const std::string path = dir_.file("concat:a|b?.m4a");
    const media_muxer_ptr muxer = make_muxer("ipod", path);
    muxer->open();
    write_second(*muxer);
    muxer->close();
    EXPECT_GT(std::filesystem::file_size(path), 1000U);
}

// Unlike raw_file, this muxer does not create missing folders: open throws error_create_file.
TEST_F(MuxerTest, OpenInMissingFolderIsCreateFileError) {
    const media_muxer_ptr muxer = make_muxer("ipod", dir_.file("missing/out.m4a"));
    EXPECT_THROW(muxer->open(), media_muxer::error_create_file);
}

// Before open, write_packet throws a generic error. After open, a null packet is accepted, while
// stream indices 1 and -1 are refused because only stream 0 exists. A second close leaves the file
// size unchanged, and every call after close throws.
TEST_F(MuxerTest, CallsOutsideOpenAndCloseAreRefused) {
    const std::string path = dir_.file("life.m4a");
    const media_muxer_ptr muxer = make_muxer("ipod", path);
    const media_packet_ptr none;
    try {
        muxer->write_packet(none, 0);
        ADD_FAILURE() << "write before open accepted";
    } catch (const media_muxer::error& e) {
        EXPECT_STREQ(e.what(), "muxer : failed");
    }
    muxer->open();
    muxer->write_packet(none, 0);
    const auto stray = make_common_media_packet2();
    std::uint8_t byte = 0;
    // A one-byte payload, so the packet's stream index is the only thing wrong with it.
    stray->properties->set_data(&byte, 1, dt_buffer_copy);
    EXPECT_THROW(muxer->write_packet(stray, 1), media_muxer::error);
    EXPECT_THROW(muxer->write_packet(stray, -1), media_muxer::error);
    write_second(*muxer);
    muxer->close();
    const auto size = std::filesystem::file_size(path);
    muxer->close();
    EXPECT_EQ(std::filesystem::file_size(path), size);
    EXPECT_THROW(muxer->write_packet(none, 0), media_muxer::error);
    EXPECT_THROW(muxer->set_metadata(media_settings::create()), media_muxer::error);
    EXPECT_THROW(muxer->set_options(media_settings::create()), media_muxer::error);
    EXPECT_THROW(muxer->open(), media_muxer::error);
}

// Construction followed by close creates no file; the file only appears when open runs.
TEST_F(MuxerTest, NeverOpenedMuxerWritesNothing) {
    const std::string path = dir_.file("never.m4a");
    make_muxer("ipod", path)->close();
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A muxer dropped without close is closed by its destructor: the file gets its trailer (an
// MP4's index) and keeps every packet written.
TEST_F(MuxerTest, DroppedOpenMuxerFinishesTheFile) {
    const std::string path = dir_.file("dropped.m4a");
    std::size_t written = 0;
    {
        const media_muxer_ptr muxer = make_muxer("ipod", path);
        muxer->open();
        written = write_second(*muxer);
    }
    const nlohmann::json probed = test::probe(path, true);
    ASSERT_TRUE(probed.contains("format")) << "no index: the trailer is missing";
    EXPECT_NEAR(std::stod(probed["format"]["duration"].get<std::string>()), 1.0, 0.05);
    // Every packet the encoder produced must be in the file; a smaller count would mean the
    // destructor's close dropped buffered packets.
    std::size_t packets = 0;
    for (const auto& entry : probed["packets_and_frames"])
        packets += entry["type"] == "packet";
    EXPECT_EQ(packets, written);
}

// The exact line logged when a muxer's destructor catches a failing close; the tests compare its
// count before and after a muxer's scope ends.
const std::string destructor_record = "[media_muxer::~media_muxer] close failed\n";

// A full disk surfaces when the buffered bytes are flushed by the trailer: close reports it
// once, and neither a second close nor the destructor touches the context again.
TEST_F(MuxerTest, TrailerFailingOnAFullDeviceIsReportedOnce) {
    const std::size_t logged = vantel::test::log_count(destructor_record);
    {
        // /dev/full opens normally but fails writes with ENOSPC.
        const media_muxer_ptr muxer = make_muxer("mp3", "/dev/full");
        muxer->open();
        write_second(*muxer);
        EXPECT_THROW(muxer->close(), media_muxer::error_write_trailer);
        EXPECT_NO_THROW(muxer->close());
        EXPECT_THROW(muxer->write_packet(media_packet_ptr(), 0), media_muxer::error);
    }
    EXPECT_EQ(vantel::test::log_count(destructor_record), logged);
}

// The destructor's own close meets the full disk: the failure is logged once, not thrown.
TEST_F(MuxerTest, DroppedMuxerWhoseTrailerFailsLogsIt) {
    const std::size_t logged = vantel::test::log_count(destructor_record);
    {
        const media_muxer_ptr muxer = make_muxer("mp3", "/dev/full");
        muxer->open();
        write_second(*muxer);
    }
    EXPECT_EQ(vantel::test::log_count(destructor_record), logged + 1);
}

// One way for open to fail: the muxer name, the encoder to make if any, the file inside the
// scratch folder, and the prefix that both the log record and the error's errinfo_record must
// start with.
struct open_failure_case {
    const char* name;
    const char* muxer;
    const char* codec;  // nullptr: no codec context at all
    const char* file;
    const char* record;  // how the record begins
};

// Names each case in gtest output instead of printing the struct as raw bytes.
void PrintTo(const open_failure_case& c, std::ostream* out) { *out << c.name; }

class MuxerOpenFailure : public testing::TestWithParam<open_failure_case> {
protected:
    test::scratch_dir dir_;
};

// The debug log gets the failure once, and the exception tells the same record.
TEST_P(MuxerOpenFailure, IsLoggedOnceAndCarriedByTheError) {
    const open_failure_case& c = GetParam();
    audio_encoder_queue_ptr encoder;
    void* codec = nullptr;
    if (c.codec) {
        const audio_format_ptr format = audio_format::create(44100, dt_sample_s16, 2, 3);
        encoder = create_audio_encoder("vantel/ffmpeg", format.get(),
                                       media_settings::create()->set("audio-codec", c.codec));
        codec = encoder->codec_context();
    }
    // In the null_codec case the list holds a null pointer; the constructor accepts it and open
    // reports it.
    ff_simple_media_muxer muxer(c.muxer, dir_.file(c.file), {codec});
    if (encoder)
        encoder->open();
    // Counted after construction, so only records written by open are compared.
    const std::size_t before = vantel::test::log_count(c.record);
    std::string record;
    try {
        muxer.open();
        FAIL() << "opened";
    } catch (const media_muxer::error& e) {
        const std::string* carried = boost::get_error_info<errors::errinfo_record>(e);
        ASSERT_NE(carried, nullptr);
        record = *carried;
    }
    // rfind(prefix, 0) == 0 tests whether the record starts with the prefix; the text after the
    // prefix, such as the error code, may vary.
    EXPECT_EQ(record.rfind(c.record, 0), 0u) << record;
    EXPECT_EQ(vantel::test::log_count(c.record), before + 1);
    // The full record plus a newline must appear among the log's lines, so the logged text and the
    // thrown text are the same string.
    EXPECT_NE(vantel::test::log_count(record + "\n"), 0u) << "the log's record differs from the error's";
}

// Each case fails at a different step of open: the codec check, avio_open in a missing folder, and
// avformat_write_header when mp3 refuses AAC. The "(-" prefixes require a negative FFmpeg error
// code.
INSTANTIATE_TEST_SUITE_P(
    Steps, MuxerOpenFailure,
    testing::Values(
        open_failure_case{"null_codec", "mp3", nullptr, "x.mp3",
                          "[ff_simple_media_muxer_impl::open] null codec (0)"},
        open_failure_case{"missing_folder", "ipod", "aac", "missing/out.m4a",
                          "[ff_simple_media_muxer_impl::open] avio_open failed (-"},
        open_failure_case{"codec_the_container_refuses", "mp3", "aac", "aac.mp3",
                          "[ff_simple_media_muxer_impl::open] avformat_write_header failed (-"}),
    [](const auto& info) { return std::string(info.param.name); });

// Closes the file, then fails as a network file system or a full quota may: the data was
// handed over, and only the close tells that it was refused.
int refused_close(FILE* file) {
    std::fclose(file);
    // Set after fclose, which may itself change errno.
    errno = EDQUOT;
    return EOF;
}

// Packet carrying `bytes` as its payload.
media_packet_ptr payload_packet(const std::string& bytes) {
    const auto packet = make_common_media_packet2();
    std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    packet->properties->set_data(data.data(), data.size(), dt_buffer_copy);
    return packet;
}

// A write refused at the close is reported as the write failures before it are, once.
TEST(RawFileClose, RefusedCloseIsAFailedWrite) {
    test::scratch_dir dir;
    const std::size_t logged = vantel::test::log_count(destructor_record);
    {
        // The second argument replaces the close function, so the write succeeds and only the
        // close is refused.
        raw_file writer(dir.file("out.ppm"), refused_close);
        writer.write_packet(payload_packet("P6 payload"), 0);
        try {
            writer.close();
            ADD_FAILURE() << "a refused close reads as success";
        } catch (const media_muxer::error_write_packet& e) {
            const int* error = boost::get_error_info<boost::errinfo_errno>(e);
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(*error, EDQUOT);
        }
        // A failed close still leaves the writer closed: a second close does nothing, and writing
        // then throws errors::unexpected rather than a media_muxer error.
        EXPECT_NO_THROW(writer.close());
        EXPECT_THROW(writer.write_packet(payload_packet("more"), 0), errors::unexpected);
    }
    EXPECT_EQ(vantel::test::log_count(destructor_record), logged);
}

// Without an explicit close, the destructor's close meets the refusal and logs it once instead of
// throwing.
TEST(RawFileClose, DroppedWriterLogsARefusedClose) {
    test::scratch_dir dir;
    const std::size_t logged = vantel::test::log_count(destructor_record);
    {
        raw_file writer(dir.file("out.ppm"), refused_close);
        writer.write_packet(payload_packet("P6 payload"), 0);
    }
    EXPECT_EQ(vantel::test::log_count(destructor_record), logged + 1);
}

struct raw_path_case {
    const char* name;
    const char* path;  // inside the test's folder, which holds a regular file "blocker"
    // Whether raw_file is expected to create the file, or to throw at construction.
    bool made;
};

void PrintTo(const raw_path_case& c, std::ostream* out) { *out << c.name; }

class RawFilePath : public testing::TestWithParam<raw_path_case> {};

// The raw writer opens its file as every file the SDK writes is opened: folders first.
TEST_P(RawFilePath, CreatesMissingFoldersOrRefuses) {
    const raw_path_case& c = GetParam();
    test::scratch_dir dir;
    // A regular file named blocker, so a path that passes through it cannot become a folder.
    std::ofstream(dir.file("blocker")) << "x";
    const std::string path = dir.file(c.path);
    if (!c.made) {
        // The refusal comes from the constructor, before open is ever called.
        EXPECT_THROW(raw_file{path}, media_muxer::error_create_file);
        return;
    }
    raw_file writer(path);
    const std::string bytes = "P6 payload";
    writer.open();
    writer.write_packet(payload_packet(bytes), 0);
    writer.close();
    // The file holds exactly the payload bytes, with nothing added.
    EXPECT_EQ(read_file(path), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RawFilePath,
    testing::Values(raw_path_case{"existing_folder", "out.ppm", true},
                    raw_path_case{"missing_folders", "a/b/out.ppm", true},
                    raw_path_case{"folder_is_a_file", "blocker/out.ppm", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct format_case {
    const char* identifier;
    bool accepted;
};

// Prints the identifier in quotes so the empty one stays visible in failure output.
std::ostream& operator<<(std::ostream& out, const format_case& c) {
    return out << '"' << c.identifier << '"';
}

class MuxerIdentifiers : public testing::TestWithParam<format_case> {};

TEST_P(MuxerIdentifiers, OnlyKnownOutputsAreMade) {
    const format_case& c = GetParam();
    test::scratch_dir dir;
    if (c.accepted)
        EXPECT_TRUE(media_muxer_creator::create(c.identifier, dir.file("out")));
    else
        EXPECT_THROW((void)media_muxer_creator::create(c.identifier, dir.file("out")),
                     media_muxer_creator::error_invalid_format);
}

// Identifiers are matched case-sensitively, part by part. A known ffmpeg/<muxer> may carry extra
// parts after it, as in ffmpeg/ipod/extra. A bare prefix, an empty muxer name, matroska, image2 or
// a vantel/ prefix before a muxer name is refused. vantel/ppm is the only vantel identifier this
// table accepts.
INSTANTIATE_TEST_SUITE_P(
    Table, MuxerIdentifiers,
    testing::Values(format_case{"ffmpeg/ipod", true}, format_case{"ffmpeg/ipod/extra", true},
                    format_case{"ffmpeg/mp3", true}, format_case{"ffmpeg/ogg", true},
                    format_case{"vantel/ppm", true}, format_case{"vantel/ffmpeg/ipod", false},
                    format_case{"vantel/mp3", false}, format_case{"vantel", false},
                    format_case{"ffmpeg", false}, format_case{"", false},
                    format_case{"ffmpeg/matroska", false}, format_case{"ffmpeg/image2", false},
                    format_case{"ffmpeg/", false}, format_case{"FFMPEG/mp3", false}));

}  // namespace
}  // namespace media
}  // namespace vantel
