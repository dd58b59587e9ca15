/*
 * Builds the chain of output stages that undoes a body's content codings before the bytes reach a
 * download's sink. makePipelineStream reads the Content-Encoding list and wraps the target in one
 * InflateStage per gzip or deflate entry, so every write passes through the stages from the
 * outermost inward. Each InflateStage holds its own zlib state, passes decoded bytes to the stage
 * it wraps in pieces of at most kOutputPiece, and checks the running decoded size against the
 * limits. finish must follow the last write: it is where a stream that began but never reached its
 * end is reported.
 */
#include "http/decoding_pipeline.h"

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include <boost/beast/http/error.hpp>
#include <boost/make_shared.hpp>
#include <boost/system/system_error.hpp>

#include "util/text_utils.h"

namespace vantel {

OutputStream::~OutputStream() = default;

namespace http {
namespace detail {
namespace {

using boost::system::error_code;

// Size of the buffer zlib inflates into per call, so one write reaches the next stage as several
// calls of at most 32 KiB each.
constexpr std::size_t kOutputPiece = 32768;

// Corrupt or truncated compressed data is reported as the generic EILSEQ error, with `what` as the
// message.
[[noreturn]] void throwCorrupt(const char* what) {
    throw boost::system::system_error(boost::system::errc::make_error_code(boost::system::errc::illegal_byte_sequence),
                                      what);
}

// One zlib stage: gzip (one member or several in a row) or deflate, zlib-wrapped or raw.
class InflateStage : public OutputStream {
public:
    // Gzip also accepts several members in a row; Deflate takes zlib-wrapped or raw data, chosen
    // from the first two bytes.
    enum class Coding { Gzip, Deflate };

    // `next` is the stage or sink that receives the decoded bytes; holding it here keeps the whole
    // chain alive through the outermost stage.
    InflateStage(Coding coding, boost::shared_ptr<OutputStream> next, const DecodingLimits& limits)
        : coding_(coding), next_(std::move(next)), limits_(limits), out_(kOutputPiece) {}

    // inflateEnd only runs after a successful inflateInit2, since only initialize sets
    // initialized_.
    ~InflateStage() override {
        if (initialized_)
            inflateEnd(&z_);
    }

    // Always reports the whole `count` as taken, including bytes held back in head_; errors are
    // thrown, never returned.
    std::ptrdiff_t write(std::size_t count, const char* bytes) override {
        // An empty write changes nothing, so it does not count as having seen input either.
        if (count == 0)
            return 0;
        seenInput_ = true;
        const char* data = bytes;
        std::size_t size = count;
        // zlib is set up on the first write that gives enough bytes: at once for gzip, after two
        // bytes for deflate; head_ then feeds those held bytes in place of `bytes`.
        if (!initialized_) {
            // The first two bytes tell a zlib header from raw deflate.
            head_.append(bytes, count);
            // A single byte of deflate data cannot yet show whether a zlib header follows, so it
            // is only stored.
            if (coding_ == Coding::Deflate && head_.size() < 2)
                return static_cast<std::ptrdiff_t>(count);
            initialize();
            data = head_.data();
            size = head_.size();
        }
        // After initialization head_ already contains this write's bytes, so nothing is inflated
        // twice; clearing it afterwards frees the held copy.
        inflateBytes(data, size);
        head_.clear();
        head_.shrink_to_fit();
        return static_cast<std::ptrdiff_t>(count);
    }

    void flush() override { next_->flush(); }

    // A stage that received input but never reached Z_STREAM_END throws here; a stage that
    // received nothing passes finish on as if the body were empty.
    void finish() override {
        if (seenInput_ && !ended_)
            throwCorrupt(coding_ == Coding::Gzip ? "gzip stream incomplete" : "deflate stream incomplete");
        next_->finish();
    }

private:
    // Chooses zlib's window bits: 16 + MAX_WBITS makes inflate expect a gzip header, MAX_WBITS a
    // zlib header, and -MAX_WBITS raw deflate.
    void initialize() {
        int windowBits = 16 + MAX_WBITS;
        if (coding_ == Coding::Deflate) {
            const auto cmf = static_cast<unsigned char>(head_[0]);
            const auto flg = static_cast<unsigned char>(head_[1]);
            // The RFC 1950 header test: method 8 (deflate), a window field of at most 7, and the
            // two bytes read as a big-endian number divisible by 31; for example 0x78 0x9C gives
            // 30876 = 31 * 996.
            const bool zlibHeader = (cmf & 0x0f) == 8 && (cmf >> 4) <= 7 && (cmf * 256 + flg) % 31 == 0;
            // Many servers send raw deflate under "deflate" (RFC 9110 asks for the zlib format).
            windowBits = zlibHeader ? MAX_WBITS : -MAX_WBITS;
        }
        // z_ is zeroed so inflateInit2 finds null allocators and no input, and uses zlib's default
        // allocation.
        std::memset(&z_, 0, sizeof z_);
        const int status = inflateInit2(&z_, windowBits);
        if (status == Z_MEM_ERROR)
            throw std::bad_alloc();
        if (status != Z_OK)
            throwCorrupt("inflateInit2");
        initialized_ = true;
    }

    // Inflates until zlib has taken all input or can make no more progress; any leftover is kept
    // in z_ for the next call.
    void inflateBytes(const char* data, std::size_t size) {
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        z_.avail_in = static_cast<uInt>(size);
        // For a gzip body with several members, each time one member ends the loop resets zlib and
        // continues with the rest of the same input.
        while (z_.avail_in > 0) {
            if (ended_) {
                // A further gzip member is part of the same body; anything after deflate is not.
                if (coding_ != Coding::Gzip || inflateReset(&z_) != Z_OK)
                    throwCorrupt("data after the end of the compressed stream");
                ended_ = false;
            }
            z_.next_out = reinterpret_cast<Bytef*>(out_.data());
            z_.avail_out = static_cast<uInt>(out_.size());
            // consumed_ counts compressed bytes actually taken, which the ratio guard in deliver
            // compares against.
            const uLong inBefore = z_.avail_in;
            const int status = inflate(&z_, Z_NO_FLUSH);
            const std::size_t produced = out_.size() - z_.avail_out;
            consumed_ += inBefore - z_.avail_in;
            if (status == Z_MEM_ERROR)
                throw std::bad_alloc();
            // Z_BUF_ERROR is not corruption: it only means no progress was possible with the input
            // and output space at hand.
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
                throwCorrupt(coding_ == Coding::Gzip ? "corrupt gzip data" : "corrupt deflate data");
            if (produced > 0)
                deliver(produced);
            if (status == Z_STREAM_END)
                ended_ = true;
            else if (status == Z_BUF_ERROR && produced == 0)
                break;  // no progress possible until more input arrives
        }
    }

    // Both guards are checked before the bytes are passed on, so output over a limit never reaches
    // the next stage.
    void deliver(std::size_t produced) {
        produced_ += produced;
        const bool overCap = produced_ > limits_.maxOutput;
        // With the defaults, 2 MiB decoded from 10 KiB gives 2097152 / 200 = 10485 > 10240 and
        // throws; below 1 MiB decoded the ratio is not checked.
        const bool bomb = produced_ > limits_.ratioFreeBytes && produced_ / limits_.maxRatio > consumed_;
        if (overCap || bomb)
            throw boost::system::system_error(boost::beast::http::error::body_limit,
                                              overCap ? "decoded body over its limit" : "decoded body ratio too high");
        next_->write(produced, out_.data());
    }

    const Coding coding_;
    const boost::shared_ptr<OutputStream> next_;
    const DecodingLimits limits_;
    std::vector<char> out_;
    std::string head_;  // bytes held until the stream's format is known
    // Valid only after initialized_ becomes true.
    z_stream z_{};
    bool initialized_ = false;
    bool seenInput_ = false;
    bool ended_ = false;
    // Running totals over the whole body, across writes and gzip members.
    std::uint64_t consumed_ = 0;
    std::uint64_t produced_ = 0;
};

// Splits a comma-separated header value and trims spaces and tabs, dropping empty elements: "gzip,
// , identity" gives "gzip" and "identity".
std::vector<std::string_view> listElements(std::string_view value) {
    std::vector<std::string_view> elements;
    while (!value.empty()) {
        const std::size_t comma = value.find(',');
        std::string_view element = value.substr(0, comma);
        value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
        while (!element.empty() && (element.front() == ' ' || element.front() == '\t'))
            element.remove_prefix(1);
        while (!element.empty() && (element.back() == ' ' || element.back() == '\t'))
            element.remove_suffix(1);
        if (!element.empty())
            elements.push_back(element);
    }
    return elements;
}

}  // namespace

// Example: "deflate, gzip" first wraps the target in a Deflate stage, then wraps that in a Gzip
// stage, so incoming data is gunzipped first and inflated second.
boost::shared_ptr<OutputStream> makePipelineStream(std::string_view contentEncoding,
                                                   const boost::shared_ptr<OutputStream>& target,
                                                   const DecodingLimits& limits) {
    // The sender applied the codings in list order, so the last one listed is undone first:
    // each stage wraps the one undoing the coding applied before it.
    boost::shared_ptr<OutputStream> chain = target;
    // "identity" adds no stage; any unknown coding makes the whole result an empty pointer, even
    // when earlier codings were known.
    for (const std::string_view coding : listElements(contentEncoding)) {
        if (AsciiEqualsNoCase(coding, "gzip") || AsciiEqualsNoCase(coding, "x-gzip"))
            chain = boost::make_shared<InflateStage>(InflateStage::Coding::Gzip, chain, limits);
        else if (AsciiEqualsNoCase(coding, "deflate"))
            chain = boost::make_shared<InflateStage>(InflateStage::Coding::Deflate, chain, limits);
        else if (!AsciiEqualsNoCase(coding, "identity"))
            return nullptr;
    }
    return chain;
}

}  // namespace detail
}  // namespace http
}  // namespace vantel
