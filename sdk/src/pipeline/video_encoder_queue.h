// vantel::media::video_encoder_queue: turns pictures into packets, kept in a FIFO that the caller
// pops after every push. One thread at a time uses a queue.
// Made by name through create_video_encoder ("ffmpeg/encoder_factory.h").
#pragma once

#include <string>

#include <boost/shared_ptr.hpp>

#include "core/errors.h"
#include "core/interface_base.h"

namespace vantel {
namespace media {

class video_data;
template <typename T>
struct media_data_timed;
class media_packet;
using media_packet_ptr = boost::shared_ptr<media_packet>;

class video_encoder_queue;
using video_encoder_queue_ptr = boost::shared_ptr<video_encoder_queue>;

class video_encoder_queue : interface_base {
public:
    // "video encoder: " + detail.
    struct error : virtual errors::error {
        explicit error(const std::string& detail);
    };

    class Impl : public impl_base {
    public:
        virtual void open() = 0;
        // One picture without a time stamp (its packet carries AV_NOPTS_VALUE).
        virtual void push(const video_data* picture) = 0;
        // One picture with its time in milliseconds; null flushes the encoder.
        virtual void push_timed(const media_data_timed<video_data>* picture) = 0;
        // The oldest finished packet; empty when none is waiting.
        [[nodiscard]] virtual media_packet_ptr pop() = 0;
        // The encoder's AVCodecContext* for the muxer, owned by the encoder; null by default.
        [[nodiscard]] virtual void* codec_context();
    };

    // Takes ownership of `impl`.
    explicit video_encoder_queue(Impl* impl);
    virtual ~video_encoder_queue();

    void open();
    void push(const video_data* picture);
    void push_timed(const media_data_timed<video_data>* picture);
    [[nodiscard]] media_packet_ptr pop();
    [[nodiscard]] void* codec_context();

private:
    Impl* impl_;  // owned
};

}  // namespace media
}  // namespace vantel
