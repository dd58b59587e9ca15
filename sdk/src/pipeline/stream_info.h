// vantel::media::stream_info: a snapshot of one stream of an opened input, taken when the
// object is made. Immutable; any thread may read it. Accessors never fail.
#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "media/av_rational.h"
#include "pipeline/decoder_info.h"
#include "core/interface_base.h"

namespace vantel {
namespace media {

class stream_info;
using stream_info_ptr = boost::shared_ptr<stream_info>;

class stream_info : interface_base {
public:
    class Impl;

    explicit stream_info(Impl* impl);  // takes ownership
    virtual ~stream_info();

    [[nodiscard]] std::int32_t index() const;
    // Format-specific stream id.
    [[nodiscard]] std::int32_t id() const;
    [[nodiscard]] AVRational real_frame_rate() const;
    // Timestamps and durations are in time_base() units; INT64_MIN when unknown.
    [[nodiscard]] std::int64_t first_dts() const;
    [[nodiscard]] AVRational time_base() const;
    [[nodiscard]] std::int64_t start_time() const;
    // Taken from the container's duration when the stream has none.
    [[nodiscard]] std::int64_t duration() const;
    [[nodiscard]] std::string text() const;
    // 0 when the container does not tell.
    [[nodiscard]] std::int64_t frames_count() const;
    [[nodiscard]] AVRational sample_aspect_ratio() const;
    [[nodiscard]] boost::shared_ptr<void> extra() const;
    [[nodiscard]] AVRational average_frame_rate() const;
    [[nodiscard]] decoder_info_ptr decoder_info() const;

private:
    Impl* impl_;  // owned
};

class stream_info::Impl : public impl_base {
public:
    [[nodiscard]] virtual std::int32_t index() const = 0;
    [[nodiscard]] virtual std::int32_t id() const = 0;
    [[nodiscard]] virtual AVRational real_frame_rate() const = 0;
    [[nodiscard]] virtual std::int64_t first_dts() const = 0;
    [[nodiscard]] virtual AVRational time_base() const = 0;
    [[nodiscard]] virtual std::int64_t start_time() const = 0;
    [[nodiscard]] virtual std::int64_t duration() const = 0;
    [[nodiscard]] virtual std::string text() const = 0;
    [[nodiscard]] virtual std::int64_t frames_count() const = 0;
    [[nodiscard]] virtual AVRational sample_aspect_ratio() const = 0;
    [[nodiscard]] virtual boost::shared_ptr<void> extra() const = 0;
    [[nodiscard]] virtual AVRational average_frame_rate() const = 0;
    [[nodiscard]] virtual decoder_info_ptr decoder_info() const = 0;
};

}  // namespace media
}  // namespace vantel
