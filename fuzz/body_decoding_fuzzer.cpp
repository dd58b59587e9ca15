// Decodes arbitrary bytes as a response body under a content coding chosen by the first byte,
// written in pieces as the network would hand them over. Corrupt data and the size guards end
// in boost::system::system_error, which is fine; crashes, sanitizer reports and output past
// the limit are not.
#include "http/decoding_pipeline.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <boost/make_shared.hpp>
#include <boost/system/system_error.hpp>

namespace {

using namespace vantel;

// Counts what reaches the end of the pipeline.
class CountingSink : public OutputStream {
public:
    std::ptrdiff_t write(std::size_t count, const char*) override {
        total += count;
        return static_cast<std::ptrdiff_t>(count);
    }
    void flush() override {}
    void finish() override {}

    std::uint64_t total = 0;
};

const char* const codings[] = {"gzip", "deflate", "x-gzip", "identity", "gzip, deflate",
                               "deflate, gzip", "GZIP", "br", "gzip, gzip", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const char* coding = codings[data[0] % (sizeof codings / sizeof *codings)];
    const std::size_t piece = 1 + data[1] % 64 * 97;
    data += 2;
    size -= 2;

    // Small limits keep each run quick and still reach both guards.
    http::detail::DecodingLimits limits;
    limits.maxOutput = 4u << 20;
    limits.ratioFreeBytes = 64u << 10;
    const auto sink = boost::make_shared<CountingSink>();
    const auto pipeline = http::detail::makePipelineStream(coding, sink, limits);
    if (!pipeline)
        return 0;
    try {
        for (std::size_t at = 0; at < size; at += piece) {
            const std::size_t count = std::min(piece, size - at);
            (void)pipeline->write(count, reinterpret_cast<const char*>(data + at));
        }
        pipeline->flush();
        pipeline->finish();
    } catch (const boost::system::system_error&) {
    }
    if (sink->total > limits.maxOutput) {
        std::fprintf(stderr, "decoded %llu bytes past the limit\n",
                     static_cast<unsigned long long>(sink->total));
        std::abort();
    }
    return 0;
}
