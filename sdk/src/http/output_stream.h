// The byte sink of a download. Held by boost::shared_ptr; used from one thread at a time (the
// downloader's handlers run on its io_context's thread).
#pragma once

#include <cstddef>

namespace vantel {

class OutputStream {
public:
    virtual ~OutputStream();

    // Takes `count` bytes; returns how many were accepted. May throw
    // boost::system::system_error (a decoding stage: corrupt data, output over its cap); the
    // downloader ends the download with that code.
    virtual std::ptrdiff_t write(std::size_t count, const char* bytes) = 0;
    // Pushes buffered bytes on.
    virtual void flush() = 0;
    // Called once after the last body bytes. A decoding stage throws here when its compressed
    // stream is incomplete (for gzip: the trailer is missing or wrong).
    virtual void finish() = 0;
};

}  // namespace vantel
