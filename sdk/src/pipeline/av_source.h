// vantel::media::av_source: a playback source. Hands out the first video stream of a medium as
// timed pictures and its first audio stream as timed blocks of a fixed playback format, with
// seeking. There is no reader thread: each side pulls packets from the input when it needs them,
// keeping the other side's packets for later.
//
// Threads: no call of read, skip, seek or set_enabled (on either side) may overlap another;
// a player that reads on its audio callback stops that callback around a seek.
#pragma once

#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>

#include "media/audio_format.h"
#include "pipeline/decoder.h"
#include "core/interface_base.h"
#include "media/video_format.h"

namespace vantel {
namespace media {

// One side of a source. Times and durations are milliseconds.
class media_source {
public:
    virtual ~media_source() = default;

    [[nodiscard]] virtual double duration() = 0;
    // Video: time of the last picture read (0 before the first). Audio: time of the next block.
    [[nodiscard]] virtual double time() = 0;
    // Reads and drops about `length` ms; returns time().
    virtual double skip(double length) = 0;
    [[nodiscard]] virtual bool enabled() = 0;
    // Enabling a disabled side starts it afresh (empty queue, flushed decoder). A disabled side
    // reads nothing and its packets are dropped.
    virtual void set_enabled(bool enabled) = 0;
};

class video_source : public media_source {
public:
    // The next picture in format(); empty at the end of the input or when disabled. `length` is
    // not used. Throws decoder::decode_error for a packet the codec rejects.
    [[nodiscard]] virtual video_data_timed_ptr read(double length) = 0;
    [[nodiscard]] virtual video_format_ptr format() = 0;
    [[nodiscard]] virtual double frame_rate() = 0;
};

class audio_source : public media_source {
public:
    // About `length` ms of sound in format() (shorter at the end); empty at the end of the input,
    // when disabled and when `length` rounds to no frame. Stays empty at the end until a seek.
    [[nodiscard]] virtual audio_data_timed_ptr read(double length) = 0;
    [[nodiscard]] virtual audio_format_ptr format() = 0;
};

class av_source;
using av_source_ptr = boost::shared_ptr<av_source>;

class av_source : interface_base {
public:
    class Impl : boost::noncopyable {
    public:
        virtual ~Impl() = default;
        [[nodiscard]] virtual media::video_source* video_source() = 0;
        [[nodiscard]] virtual media::audio_source* audio_source() = 0;
        virtual double seek(double position) = 0;
        virtual void attach(const av_source_ptr& other) = 0;
    };

    virtual ~av_source() { delete impl_; }

    // The sides; null when the medium has no such stream. Owned by the source.
    [[nodiscard]] media::video_source* video_source() { return impl_->video_source(); }
    [[nodiscard]] media::audio_source* audio_source() { return impl_->audio_source(); }
    // Moves both sides to `position` ms (the input seeks to a key frame near it); returns it.
    // Throws media_splitter::error when the input cannot seek.
    double seek(double position) { return impl_->seek(position); }
    void attach(const av_source_ptr& other) { impl_->attach(other); }

protected:
    explicit av_source(Impl* impl) : impl_(impl) {}

    Impl* impl_;  // owned
};

}  // namespace media
}  // namespace vantel
