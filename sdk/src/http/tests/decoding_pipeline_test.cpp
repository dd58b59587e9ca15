/*
 * Tests the content-decoding pipeline built by makePipelineStream. Bodies are compressed with zlib
 * in gzip, zlib or raw deflate framing and fed through the pipeline in pieces of several sizes
 * into a collecting sink. The tests then check the decoded bytes, how often the sink was finished,
 * and the error code thrown. Unsupported fields must yield no pipeline, damaged gzip must fail as
 * an illegal byte sequence, and decompression bombs must stop with body_limit, either at the
 * output cap or earlier through the ratio guard.
 */
#include "http/decoding_pipeline.h"

#include <zlib.h>

#include <boost/beast/http/error.hpp>
#include <boost/make_shared.hpp>
#include <boost/system/system_error.hpp>
#include <gtest/gtest.h>

#include "download_harness.h"

namespace vantel {
namespace http {
namespace {

using detail::DecodingLimits;
using detail::makePipelineStream;

using Collect = testing::CollectSink;

enum class Format { Gzip, Zlib, Raw };

std::string compress(const std::string& text, Format format) {
    z_stream z{};
    // zlib's windowBits convention: adding 16 selects the gzip wrapper, MAX_WBITS alone the zlib
    // wrapper, and a negative value raw deflate.
    const int bits = format == Format::Gzip ? 16 + MAX_WBITS : format == Format::Zlib ? MAX_WBITS : -MAX_WBITS;
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, bits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound plus some slack lets one Z_FINISH call produce the whole stream.
    std::string out(deflateBound(&z, text.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string sampleText() {
    std::string text;
    // About 5000 lines whose numbers vary, so the text is not a single repeated line.
    for (int i = 0; i < 5000; ++i)
        text += "line " + std::to_string(i * 7919 % 10007) + " of the sample body\n";
    return text;
}

// Turns a thrown boost system_error into its code; success gives an empty code, and other
// exceptions propagate.
boost::system::error_code codeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const boost::system::system_error& e) {
        return e.code();
    }
    return {};
}

// Writes `bytes` in pieces of `piece` and finishes; the code of the first failure.
boost::system::error_code feed(OutputStream& stream, const std::string& bytes, std::size_t piece) {
    return codeOf([&] {
        // The last piece takes what is left; for example, 10 bytes in pieces of 4 are written as
        // 4, 4 and 2.
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            stream.write(std::min(piece, bytes.size() - at), bytes.data() + at);
        stream.finish();
    });
}

struct CodingCase {
    const char* name;
    std::string field;
    std::vector<Format> applied;  // in the order the sender applied them
};

class Codings : public ::testing::TestWithParam<CodingCase> {};

TEST_P(Codings, DecodeToTheOriginalInAnyPieceSize) {
    const std::string text = sampleText();
    std::string body = text;
    for (Format format : GetParam().applied)
        body = compress(body, format);
    // Pieces of 1 and 7 bytes split gzip headers and trailers at many points; 4096 and the whole
    // body cover larger writes.
    for (std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(4096), body.size()}) {
        auto target = boost::make_shared<Collect>();
        auto pipeline = makePipelineStream(GetParam().field, target);
        ASSERT_TRUE(pipeline);
        EXPECT_FALSE(feed(*pipeline, body, piece)) << "piece " << piece;
        EXPECT_EQ(target->bytes_, text) << "piece " << piece;
        // finish() must reach the target exactly once per body.
        EXPECT_EQ(target->finishes_, 1);
    }
}

// The cases cover upper case, the x-gzip alias, both framings under "deflate", ignored blanks,
// empty entries and identity, two stacked codings decoded in the reverse of the order applied, and
// identity alone passing through.
INSTANTIATE_TEST_SUITE_P(
    Fields, Codings,
    ::testing::Values(CodingCase{"gzip", "gzip", {Format::Gzip}}, CodingCase{"gzip_capitals", "GZIP", {Format::Gzip}},
                      CodingCase{"x_gzip", "x-gzip", {Format::Gzip}},
                      CodingCase{"deflate_zlib", "deflate", {Format::Zlib}},
                      CodingCase{"deflate_raw", "deflate", {Format::Raw}},
                      CodingCase{"blanks_empty_and_identity", " , identity,\tgzip ,", {Format::Gzip}},
                      CodingCase{"deflate_then_gzip", "deflate, gzip", {Format::Zlib, Format::Gzip}},
                      CodingCase{"identity_only", "identity", {}}),
    [](const ::testing::TestParamInfo<CodingCase>& info) { return std::string(info.param.name); });

TEST(DecodingPipeline, UnsupportedCodingsGiveNoPipeline) {
    auto target = boost::make_shared<Collect>();
    // Any unsupported coding, even one listed alongside gzip, yields no pipeline.
    for (const char* field : {"br", "compress", "gzip, br", "zstd"})
        EXPECT_FALSE(makePipelineStream(field, target)) << field;
}

TEST(DecodingPipeline, ConcatenatedGzipMembersFormOneBody) {
    auto target = boost::make_shared<Collect>();
    auto pipeline = makePipelineStream("gzip", target);
    // Pieces of 5 bytes make writes cross the boundary between the two members.
    EXPECT_FALSE(feed(*pipeline, compress("first,", Format::Gzip) + compress("second", Format::Gzip), 5));
    EXPECT_EQ(target->bytes_, "first,second");
}

struct DamageCase {
    const char* name;
    std::function<std::string(std::string)> damage;
};

class Damaged : public ::testing::TestWithParam<DamageCase> {};

TEST_P(Damaged, GzipIsAnIllegalByteSequence) {
    auto target = boost::make_shared<Collect>();
    auto pipeline = makePipelineStream("gzip", target);
    const std::string body = GetParam().damage(compress(sampleText(), Format::Gzip));
    EXPECT_EQ(feed(*pipeline, body, 1000), boost::system::errc::illegal_byte_sequence);
    // A failed body never finishes the target.
    EXPECT_EQ(target->finishes_, 0);
}

// The gzip trailer is a CRC-32 followed by the length, 4 bytes each, so flipping the byte 6 from
// the end changes the CRC, and removing the last 8 bytes removes the whole trailer.
INSTANTIATE_TEST_SUITE_P(
    Bodies, Damaged,
    ::testing::Values(DamageCase{"bad_magic", [](std::string b) { return b.replace(0, 2, "xx"); }},
                      DamageCase{"flipped_data", [](std::string b) { b[b.size() / 2] ^= 0x55; b[b.size() / 2 + 1] ^= 0x55; return b; }},
                      DamageCase{"wrong_crc", [](std::string b) { b[b.size() - 6] ^= 1; return b; }},
                      DamageCase{"missing_trailer", [](std::string b) { return b.substr(0, b.size() - 8); }},
                      DamageCase{"cut_in_half", [](std::string b) { return b.substr(0, b.size() / 2); }}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

TEST(DecodingPipeline, EmptyBodyFinishesCleanly) {
    auto target = boost::make_shared<Collect>();
    auto pipeline = makePipelineStream("gzip", target);
    // finish() with no writes is not an error and still finishes the target once.
    EXPECT_FALSE(codeOf([&] { pipeline->finish(); }));
    EXPECT_EQ(target->finishes_, 1);
}

TEST(DecodingPipeline, BombIsStoppedAtTheOutputCap) {
    // 32 MiB of zero bytes, which compresses to a small fraction of that size.
    const std::string bomb = compress(std::string(32u << 20, '\0'), Format::Gzip);
    DecodingLimits limits;
    limits.maxOutput = 1u << 20;
    limits.maxRatio = 1u << 20;  // only the cap applies
    auto target = boost::make_shared<Collect>();
    auto pipeline = makePipelineStream("gzip", target, limits);
    EXPECT_EQ(feed(*pipeline, bomb, 16384), boost::beast::http::error::body_limit);
    // Output delivered before the failure never exceeds the cap.
    EXPECT_LE(target->bytes_.size(), limits.maxOutput);
}

TEST(DecodingPipeline, RatioGuardStopsABombUnderTheCap) {
    const std::string bomb = compress(std::string(32u << 20, '\0'), Format::Gzip);
    auto target = boost::make_shared<Collect>();
    auto pipeline = makePipelineStream("gzip", target);  // 64 MiB cap, not reached
    EXPECT_EQ(feed(*pipeline, bomb, 16384), boost::beast::http::error::body_limit);
    // With the default limits, the ratio guard fires long before the cap, so less than 4 MiB
    // reaches the target.
    EXPECT_LT(target->bytes_.size(), 4u << 20);
}

}  // namespace
}  // namespace http
}  // namespace vantel
