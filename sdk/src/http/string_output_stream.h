// A download's sink that keeps the body in memory. Used by one thread at a time.
#pragma once

#include <sstream>

#include <boost/shared_ptr.hpp>

#include "http/output_stream.h"

namespace vantel {

class StringOutputStream : public OutputStream {
public:
    // `stream` may be empty: the bytes are then counted as taken and dropped.
    explicit StringOutputStream(boost::shared_ptr<std::stringstream> stream);

    std::ptrdiff_t write(std::size_t count, const char* bytes) override;
    void flush() override;
    void finish() override;

private:
    boost::shared_ptr<std::stringstream> stream_;
};

}  // namespace vantel
