// vantel::media::audio_encoder_queue: turns blocks of samples into compressed packets, kept in a
// FIFO that the caller pops after every push. One thread at a time uses a queue.
// Made by name through create_audio_encoder ("ffmpeg/encoder_factory.h").
#pragma once

#include <string>

#include <boost/shared_ptr.hpp>

#include "core/errors.h"
#include "core/interface_base.h"

namespace vantel {
namespace media {

class audio_data;
using audio_data_ptr = boost::shared_ptr<audio_data>;
class audio_format;
using audio_format_ptr = boost::shared_ptr<audio_format>;
class media_packet;
using media_packet_ptr = boost::shared_ptr<media_packet>;

class audio_encoder_queue;
using audio_encoder_queue_ptr = boost::shared_ptr<audio_encoder_queue>;

class audio_encoder_queue : interface_base {
public:
    // "audio encoder: " + detail.
    struct error : virtual errors::dt_error {
        explicit error(const std::string& detail);
    };

    class Impl : public impl_base {
    public:
        // Prepares the encoder; called once, before the first push.
        virtual void open() = 0;
        // One block of samples in the format given at creation; null drains the encoder.
        virtual void push(const audio_data* data) = 0;
        virtual void push(const audio_data_ptr& data) = 0;
        // The oldest finished packet; empty when none is waiting.
        [[nodiscard]] virtual media_packet_ptr pop() = 0;
        // Nothing in the SDK produces one: empty by default.
        [[nodiscard]] virtual boost::shared_ptr<void> aux_handle();
        // The encoder's AVCodecContext* for the muxer, owned by the encoder; null by default.
        [[nodiscard]] virtual void* codec_context();
        // The sample format, rate and layout the encoder works in (a new copy).
        [[nodiscard]] virtual audio_format_ptr output_format() = 0;
    };

    // Takes ownership of `impl`.
    explicit audio_encoder_queue(Impl* impl);
    virtual ~audio_encoder_queue();

    void open();
    void push(const audio_data* data);
    void push(const audio_data_ptr& data);
    // Sends what is buffered, drains the codec and queues every remaining packet.
    void flush();
    [[nodiscard]] media_packet_ptr pop();
    [[nodiscard]] boost::shared_ptr<void> aux_handle();
    [[nodiscard]] void* codec_context();
    [[nodiscard]] audio_format_ptr output_format();

private:
    Impl* impl_;  // owned
};

}  // namespace media
}  // namespace vantel
