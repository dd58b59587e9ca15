/*
 * Defines the deleters that hand each FFmpeg object to its own free function, and the make_*
 * functions that attach them to a shared handle. Every make_* goes through wrap, so a null pointer
 * yields an empty handle and a deleter only ever runs on an object that exists.
 */
#include "ffmpeg/av_ptr.h"

namespace vantel {
namespace media {
namespace details {

// The free functions take the address of a pointer and null it; here that is the parameter's copy,
// so the handle being destroyed is not touched.
void _AVPacketDestruct::operator()(AVPacket* packet) const noexcept { av_packet_free(&packet); }

void _AVFrameDestroy::operator()(AVFrame* frame) const noexcept { av_frame_free(&frame); }

void _AVInputContextClose::operator()(AVFormatContext* context) const noexcept {
    avformat_close_input(&context);
}

void _AVOutputContextFree::operator()(AVFormatContext* context) const noexcept {
    avformat_free_context(context);
}

void _AVCodecContextFree::operator()(AVCodecContext* context) const noexcept {
    avcodec_free_context(&context);
}

void SwrContextFree_::operator()(SwrContext* context) const noexcept {
    if (context)
        swr_free(&context);
}

void SwsContextFree_::operator()(SwsContext* context) const noexcept { sws_freeContext(context); }

}  // namespace details

namespace {
// An empty handle for null, so callers can test the handle instead of the raw pointer.
template <typename T, typename D>
boost::shared_ptr<T> wrap(T* object, D deleter) {
    // Returning a default handle for null means no deleter is stored, so none runs later for an
    // object that never existed.
    return object ? boost::shared_ptr<T>(object, deleter) : boost::shared_ptr<T>();
}
}  // namespace

AVPacketPtr make_packet_ptr(AVPacket* packet) { return wrap(packet, details::_AVPacketDestruct()); }
AVFramePtr make_frame_ptr(AVFrame* frame) { return wrap(frame, details::_AVFrameDestroy()); }
AVFormatContextPtr make_input_context_ptr(AVFormatContext* context) {
    return wrap(context, details::_AVInputContextClose());
}
AVFormatContextPtr make_output_context_ptr(AVFormatContext* context) {
    return wrap(context, details::_AVOutputContextFree());
}
AVCodecContextPtr make_codec_context_ptr(AVCodecContext* context) {
    return wrap(context, details::_AVCodecContextFree());
}
SwrContextPtr make_swr_context_ptr(SwrContext* context) {
    return wrap(context, details::SwrContextFree_());
}
SwsContextPtr make_sws_context_ptr(SwsContext* context) {
    return wrap(context, details::SwsContextFree_());
}

}  // namespace media
}  // namespace vantel
