/*
 * Defines the muxer error types, the default Impl behaviours, and media_muxer's forwarding of each
 * call to the Impl it owns. The destructor first finishes the output through close() and only then
 * frees the Impl.
 */
#include "pipeline/media_muxer.h"

#include "log/debug_log.h"
#include "media/media_packet.h"

namespace vantel {
namespace media {

// Example: error_write_header carries the message "muxer : write header error".
media_muxer::error::error(const std::string& detail) { set_message("muxer : " + detail); }
media_muxer::error_create_file::error_create_file() : error("create file error") {}
media_muxer::error_invalid_format::error_invalid_format() : error("invalid format") {}
media_muxer::error_write_header::error_write_header() : error("write header error") {}
media_muxer::error_write_packet::error_write_packet() : error("write packet error") {}
media_muxer::error_write_trailer::error_write_trailer() : error("write trailer error") {}

void media_muxer::Impl::set_options(const media_settings_ptr&) {
    BOOST_THROW_EXCEPTION(errors::not_implemented());
}

void media_muxer::Impl::set_metadata(const media_settings_ptr&) {
    BOOST_THROW_EXCEPTION(errors::not_implemented());
}

void media_muxer::Impl::write_packet(media_packet_ptr packet) {
    // A null packet is still passed on, with stream 0, so the two-argument overload decides. The
    // raw_file muxer throws errors::invalid_pointer for it.
    const int stream_index = packet ? packet->stream_index() : 0;
    write_packet(std::move(packet), stream_index);
}

media_muxer::media_muxer(Impl* impl) : impl_(impl) {}

// close() after a failed close() does nothing, so no trailer is tried twice on one context.
media_muxer::~media_muxer() {
    // Any exception must be caught here, because a destructor that lets one escape terminates the
    // program.
    try {
        close();
    } catch (...) {
        debug_error << "[media_muxer::~media_muxer] close failed\n";
    }
    // Runs after the catch, so the Impl is freed even when close() threw.
    delete impl_;
}

void media_muxer::set_options(const media_settings_ptr& settings) { impl_->set_options(settings); }
void media_muxer::set_metadata(const media_settings_ptr& settings) {
    impl_->set_metadata(settings);
}
void media_muxer::open() { impl_->open(); }
void media_muxer::write_packet(media_packet_ptr packet) { impl_->write_packet(std::move(packet)); }
void media_muxer::write_packet(media_packet_ptr packet, int stream_index) {
    impl_->write_packet(std::move(packet), stream_index);
}

void media_muxer::close() {
    // After reset(nullptr), close() and the destructor do nothing beyond deleting null.
    if (impl_)
        impl_->close();
}

void media_muxer::reset(Impl* impl) {
    // Unlike the destructor, this does not call close() on the previous Impl before deleting it.
    delete impl_;
    impl_ = impl;
}

}  // namespace media
}  // namespace vantel
