// vantel::media::decoder: turns the compressed packets of one stream into audio blocks or
// pictures. A decoder has no lock: one thread at a time. Handles may move between threads.
//
// End of input: pass an empty packet handle. The decoder then hands out what it still holds
// (delayed pictures, the codec's last samples); call again with an empty handle until the
// result is empty. A later non-empty packet starts the decoder afresh, as after reset().
#pragma once

#include <string>

#include <boost/shared_ptr.hpp>

extern "C" {
#include <libavutil/rational.h>
}

#include "media/audio_data.h"
#include "pipeline/decoder_info.h"
#include "core/errors.h"
#include "core/interface_base.h"
#include "media/media_data_timed.h"
#include "media/media_packet.h"
#include "media/video_data.h"

namespace vantel {
namespace media {

class audio_decoder;
class video_decoder;
class audio_decoder_additional_info;
class video_decoder_additional_info;
using audio_decoder_ptr = boost::shared_ptr<audio_decoder>;
using video_decoder_ptr = boost::shared_ptr<video_decoder>;
using audio_decoder_additional_info_ptr = boost::shared_ptr<audio_decoder_additional_info>;
using video_decoder_additional_info_ptr = boost::shared_ptr<video_decoder_additional_info>;
using audio_data_timed = media_data_timed<audio_data>;
using video_data_timed = media_data_timed<video_data>;
using audio_data_timed_ptr = boost::shared_ptr<audio_data_timed>;
using video_data_timed_ptr = boost::shared_ptr<video_data_timed>;

class decoder : interface_base {
public:
    class Impl : public impl_base {
    public:
        virtual void reset() = 0;
    };

    // Opening failed: no decoder for the codec, or the codec refused the parameters.
    struct create_error : virtual errors::error {};
    // A video packet could not be decoded.
    struct decode_error : virtual errors::error {};

    virtual ~decoder();

    // Drops everything the codec holds (after a seek or a stream switch).
    void reset() { impl_->reset(); }

protected:
    explicit decoder(Impl* impl) : impl_(impl) {}

    Impl* impl_;  // owned
};

class audio_decoder : public decoder {
public:
    class Impl : public decoder::Impl {
    public:
        [[nodiscard]] virtual audio_data_ptr decode(const media_packet_ptr& packet) = 0;
        [[nodiscard]] virtual audio_data_timed_ptr decode_timed(const media_packet_ptr& packet) = 0;
        [[nodiscard]] virtual decoder_info_ptr get_decoder_info() const = 0;
        [[nodiscard]] virtual audio_decoder_additional_info_ptr get_additional_info() const = 0;
        virtual void flush() = 0;
    };

    // Empty for information whose is_empty() is true. Throws create_error, errors::bad_alloc.
    [[nodiscard]] static audio_decoder_ptr create(const audio_decoder_info_ptr& info);

    // The samples decoded from the packet, in one block of the decoded format (the format of
    // the codec's frames, which may change mid-stream). A block never mixes formats: samples of
    // a new format come with the next call. Zero samples when nothing was decoded. A packet the
    // codec rejects is not an error: what was decoded before the fault is returned.
    [[nodiscard]] audio_data_ptr decode(const media_packet_ptr& packet) {
        return audio_impl_->decode(packet);
    }
    // As decode(), stamped: the packet's pts (in its own time base) sets the clock, a packet
    // without pts continues it. Never empty.
    [[nodiscard]] audio_data_timed_ptr decode_timed(const media_packet_ptr& packet) {
        return audio_impl_->decode_timed(packet);
    }
    [[nodiscard]] decoder_info_ptr get_decoder_info() const { return audio_impl_->get_decoder_info(); }
    [[nodiscard]] audio_decoder_additional_info_ptr get_additional_info() const {
        return audio_impl_->get_additional_info();
    }
    // Same as reset().
    void flush() { audio_impl_->flush(); }

protected:
    explicit audio_decoder(Impl* impl) : decoder(impl), audio_impl_(impl) {}

private:
    Impl* audio_impl_;  // the same object decoder owns
};

class video_decoder : public decoder {
public:
    class Impl : public decoder::Impl {
    public:
        [[nodiscard]] virtual video_data_ptr decode(const media_packet_ptr& packet) = 0;
        [[nodiscard]] virtual video_data_timed_ptr decode_timed(const media_packet_ptr& packet) = 0;
        [[nodiscard]] virtual decoder_info_ptr get_decoder_info() const = 0;
        [[nodiscard]] virtual video_decoder_additional_info_ptr get_additional_info() const = 0;
    };

    // Empty for information whose is_empty() is true. `average_frame_rate` stands in for the
    // packets' frame rate when they carry none. Throws create_error, errors::bad_alloc.
    [[nodiscard]] static video_decoder_ptr create(const video_decoder_info_ptr& info,
                                                  AVRational average_frame_rate = {0, 1});
    // As above; a non-null `setup_argument` is handed with the codec context to the set-up
    // hook before the codec is opened.
    [[nodiscard]] static video_decoder_ptr create(const video_decoder_info_ptr& info,
                                                  void* setup_argument,
                                                  AVRational average_frame_rate = {0, 1});

    // The next complete picture, empty when none is ready. The picture is a copy: it stays
    // valid after later calls. Throws decode_error when the codec rejects the packet.
    [[nodiscard]] video_data_ptr decode(const media_packet_ptr& packet) {
        return video_impl_->decode(packet);
    }
    // As decode(), stamped from the picture clock. Empty when no picture is ready.
    [[nodiscard]] video_data_timed_ptr decode_timed(const media_packet_ptr& packet) {
        return video_impl_->decode_timed(packet);
    }
    [[nodiscard]] decoder_info_ptr get_decoder_info() const { return video_impl_->get_decoder_info(); }
    [[nodiscard]] video_decoder_additional_info_ptr get_additional_info() const {
        return video_impl_->get_additional_info();
    }

protected:
    explicit video_decoder(Impl* impl) : decoder(impl), video_impl_(impl) {}

private:
    Impl* video_impl_;  // the same object decoder owns
};

// The names of the opened codec.
class audio_decoder_additional_info : interface_base {
public:
    class Impl : public impl_base {
    public:
        [[nodiscard]] virtual std::string name() const = 0;
        [[nodiscard]] virtual std::string long_name() const = 0;
    };

    [[nodiscard]] static audio_decoder_additional_info_ptr create(const std::string& name,
                                                                  const std::string& long_name);
    virtual ~audio_decoder_additional_info();

    [[nodiscard]] std::string name() const { return impl_->name(); }
    [[nodiscard]] std::string long_name() const { return impl_->long_name(); }

protected:
    explicit audio_decoder_additional_info(Impl* impl) : impl_(impl) {}

    Impl* impl_;  // owned
};

class video_decoder_additional_info : interface_base {
public:
    class Impl : public impl_base {
    public:
        [[nodiscard]] virtual std::string name() const = 0;
        [[nodiscard]] virtual std::string long_name() const = 0;
    };

    [[nodiscard]] static video_decoder_additional_info_ptr create(const std::string& name,
                                                                  const std::string& long_name);
    virtual ~video_decoder_additional_info();

    [[nodiscard]] std::string name() const { return impl_->name(); }
    [[nodiscard]] std::string long_name() const { return impl_->long_name(); }

protected:
    explicit video_decoder_additional_info(Impl* impl) : impl_(impl) {}

    Impl* impl_;  // owned
};

}  // namespace media
}  // namespace vantel
