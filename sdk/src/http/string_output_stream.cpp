/*
 * Appends each written chunk to a shared stringstream, or drops it when none was given, and always
 * reports the whole count as taken; finish() flushes that stream.
 */
#include "http/string_output_stream.h"

namespace vantel {

StringOutputStream::StringOutputStream(boost::shared_ptr<std::stringstream> stream) : stream_(std::move(stream)) {}

std::ptrdiff_t StringOutputStream::write(std::size_t count, const char* bytes) {
    if (stream_)
        stream_->write(bytes, static_cast<std::streamsize>(count));
    return static_cast<std::ptrdiff_t>(count);
}

void StringOutputStream::flush() {}

void StringOutputStream::finish() {
    if (stream_)
        stream_->flush();
}

}  // namespace vantel
