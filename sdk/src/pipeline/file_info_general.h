// vantel::media::file_info_general: the description of an opened container. Implementations
// read the live input on every call; accessors never fail. Used by one thread at a time, like
// the demuxer that made it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <boost/shared_ptr.hpp>

#include "media/av_rational.h"
#include "core/interface_base.h"

namespace vantel {
namespace media {

class file_info_general;
using file_info_general_ptr = boost::shared_ptr<file_info_general>;

class file_info_general : interface_base {
public:
    class Impl;

    explicit file_info_general(Impl* impl);  // takes ownership
    virtual ~file_info_general();

    // Replaces the implementation (taking ownership) and deletes the previous one.
    void set_impl(Impl* impl);

    // The path for files, "inputstream" for byte-stream inputs.
    [[nodiscard]] std::string file_name() const;
    // file_name() as a wide string; empty when the name is not valid UTF-8.
    [[nodiscard]] std::wstring file_name_wide() const;
    [[nodiscard]] std::uint32_t streams_count() const;
    [[nodiscard]] std::uint32_t chapters_count() const;
    [[nodiscard]] std::uint32_t programs_count() const;
    // The format's comma-separated short names ("mov,mp4,m4a,..."); empty when unknown.
    [[nodiscard]] std::string format_name() const;
    [[nodiscard]] std::string format_long_name() const;
    // In time_base() units; INT64_MIN when the container does not know.
    [[nodiscard]] std::int64_t start_time() const;
    [[nodiscard]] std::int64_t duration() const;
    [[nodiscard]] std::uint64_t reserved() const;
    // Bits per second, 0 when unknown.
    [[nodiscard]] std::int64_t bit_rate() const;
    [[nodiscard]] std::map<std::string, std::string> metadata() const;
    // Always {1, 1000000}.
    [[nodiscard]] AVRational time_base() const;

private:
    Impl* impl_;  // owned
};

class file_info_general::Impl : public impl_base {
public:
    [[nodiscard]] virtual std::string file_name() const = 0;
    [[nodiscard]] virtual std::uint32_t streams_count() const = 0;
    [[nodiscard]] virtual std::uint32_t chapters_count() const = 0;
    [[nodiscard]] virtual std::uint32_t programs_count() const = 0;
    [[nodiscard]] virtual std::string format_name() const = 0;
    [[nodiscard]] virtual std::string format_long_name() const = 0;
    [[nodiscard]] virtual std::int64_t start_time() const = 0;
    [[nodiscard]] virtual std::int64_t duration() const = 0;
    [[nodiscard]] virtual std::uint64_t reserved() const = 0;
    [[nodiscard]] virtual std::int64_t bit_rate() const = 0;
    [[nodiscard]] virtual std::map<std::string, std::string> metadata() const = 0;
    [[nodiscard]] virtual AVRational time_base() const = 0;
};

}  // namespace media
}  // namespace vantel
