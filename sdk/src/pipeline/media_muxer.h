// vantel::media::media_muxer: writes the packets of one or more encoders into an output file.
// Made by media_muxer_creator::create ("ffmpeg/media_muxer_creator.h"). One thread at a time.
#pragma once

#include <string>

#include <boost/shared_ptr.hpp>

#include "core/errors.h"
#include "core/interface_base.h"
#include "media/media_settings.h"

namespace vantel {
namespace media {

class media_packet;
using media_packet_ptr = boost::shared_ptr<media_packet>;

class media_muxer;
using media_muxer_ptr = boost::shared_ptr<media_muxer>;

class media_muxer : interface_base {
public:
    // "muxer : " + detail.
    struct error : errors::error {
        explicit error(const std::string& detail);
    };
    struct error_create_file : error {
        error_create_file();
    };
    struct error_invalid_format : error {
        error_invalid_format();
    };
    struct error_write_header : error {
        error_write_header();
    };
    struct error_write_packet : error {
        error_write_packet();
    };
    struct error_write_trailer : error {
        error_write_trailer();
    };

    class Impl : public impl_base {
    public:
        // Both throw errors::not_implemented unless the muxer supports them.
        virtual void set_options(const media_settings_ptr& settings);
        virtual void set_metadata(const media_settings_ptr& settings);
        // Creates the output and writes the header.
        virtual void open() = 0;
        // Writes to the packet's own stream.
        virtual void write_packet(media_packet_ptr packet);
        virtual void write_packet(media_packet_ptr packet, int stream_index) = 0;
        // Finishes the file: the trailer is tried at most once, and the output is closed and
        // freed even when that fails (the failure is then thrown). A second call does nothing.
        virtual void close() = 0;
    };

    // Takes ownership of `impl`.
    explicit media_muxer(Impl* impl);
    // Calls close(), so an opened output is finished with what was written to it; a failure is
    // written to the debug log ("[media_muxer::~media_muxer] close failed"), never thrown. A
    // caller that must not keep a partial output removes the file after this.
    virtual ~media_muxer();

    void set_options(const media_settings_ptr& settings);
    void set_metadata(const media_settings_ptr& settings);
    void open();
    void write_packet(media_packet_ptr packet);
    void write_packet(media_packet_ptr packet, int stream_index);
    // Does nothing when no Impl is held.
    void close();
    // Replaces the held Impl (taking ownership), deleting the previous one.
    void reset(Impl* impl);

private:
    Impl* impl_;  // owned
};

}  // namespace media
}  // namespace vantel
