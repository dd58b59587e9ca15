// vantel::media::InputStream: a byte source the demuxer can read in place of a file, and
// BufferInputStream, one over bytes in memory.
#pragma once

#include <cstdint>
#include <vector>

#include <boost/shared_ptr.hpp>

namespace vantel {
namespace media {

// Used by one thread at a time (the demuxer's reader). Implementations never throw.
class InputStream {
public:
    virtual ~InputStream() = default;

    // Copies up to `size` bytes to `destination`; returns the count delivered, 0 at the end
    // and a negative value on a read error.
    [[nodiscard]] virtual std::int32_t read(void* destination, std::int32_t size) = 0;
    // whence: 0 from the start, 1 from the current position, 2 from the end. Returns 0 when
    // done, non-zero when refused (the position is then unchanged).
    [[nodiscard]] virtual std::int64_t seek(std::int64_t offset, std::int32_t whence) = 0;
    // Total size in bytes.
    [[nodiscard]] virtual std::int64_t size() = 0;
};

using InputStreamPtr = boost::shared_ptr<InputStream>;

class BufferInputStream : public InputStream {
public:
    // Does not own `bytes`: the caller keeps the vector alive as long as the stream.
    explicit BufferInputStream(const std::vector<unsigned char>& bytes);
    // Shares ownership of the vector.
    explicit BufferInputStream(boost::shared_ptr<const std::vector<unsigned char>> bytes);

    // Outside the vector (after a seek past either end) nothing is delivered.
    [[nodiscard]] std::int32_t read(void* destination, std::int32_t size) override;
    // Whence 2 counts `offset` back from the end and stops at 0; whence 0 and 1 are not
    // checked against the size. Any other whence returns 1.
    [[nodiscard]] std::int64_t seek(std::int64_t offset, std::int32_t whence) override;
    [[nodiscard]] std::int64_t size() override;

    [[nodiscard]] std::int64_t position() const { return position_; }

private:
    std::int64_t position_ = 0;
    boost::shared_ptr<const std::vector<unsigned char>> bytes_;
};

}  // namespace media
}  // namespace vantel
