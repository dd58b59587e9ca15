// Shared handles for FFmpeg objects. Each deleter calls FFmpeg's own free function; wrap a newly
// made object with the matching make_* function so the deleter is chosen in one place. A null
// object gives an empty handle. Deleters never throw and accept being called from any thread.
#pragma once

#include <boost/shared_ptr.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace vantel {
namespace media {

using AVPacketPtr = boost::shared_ptr<AVPacket>;
using AVFramePtr = boost::shared_ptr<AVFrame>;
using AVFormatContextPtr = boost::shared_ptr<AVFormatContext>;
using AVCodecContextPtr = boost::shared_ptr<AVCodecContext>;
using SwrContextPtr = boost::shared_ptr<SwrContext>;
using SwsContextPtr = boost::shared_ptr<SwsContext>;

namespace details {

struct _AVPacketDestruct {  // av_packet_free: drops the payload reference and the structure
    void operator()(AVPacket* packet) const noexcept;
};
struct _AVFrameDestroy {  // av_frame_free: drops the buffers' references and the structure
    void operator()(AVFrame* frame) const noexcept;
};
struct _AVInputContextClose {  // avformat_close_input: for contexts opened for reading
    void operator()(AVFormatContext* context) const noexcept;
};
struct _AVOutputContextFree {  // avformat_free_context; whoever opened pb closes it first
    void operator()(AVFormatContext* context) const noexcept;
};
struct _AVCodecContextFree {  // avcodec_free_context
    void operator()(AVCodecContext* context) const noexcept;
};
struct SwrContextFree_ {  // swr_free
    void operator()(SwrContext* context) const noexcept;
};
struct SwsContextFree_ {  // sws_freeContext
    void operator()(SwsContext* context) const noexcept;
};

}  // namespace details

[[nodiscard]] AVPacketPtr make_packet_ptr(AVPacket* packet);
[[nodiscard]] AVFramePtr make_frame_ptr(AVFrame* frame);
[[nodiscard]] AVFormatContextPtr make_input_context_ptr(AVFormatContext* context);
[[nodiscard]] AVFormatContextPtr make_output_context_ptr(AVFormatContext* context);
[[nodiscard]] AVCodecContextPtr make_codec_context_ptr(AVCodecContext* context);
[[nodiscard]] SwrContextPtr make_swr_context_ptr(SwrContext* context);
[[nodiscard]] SwsContextPtr make_sws_context_ptr(SwsContext* context);

}  // namespace media
}  // namespace vantel
