#include "ffmpeg/ff_routines.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include <boost/make_shared.hpp>

extern "C" {
#include <libavutil/log.h>
}

#include "core/errors.h"
#include "ffmpeg/ff_input_context.h"
#include "pipeline/media_splitter.h"
#include "util/file_utils.h"

namespace vantel {
namespace media {
namespace details {
namespace {

// Closes the context before its input context goes: FFmpeg may still read through it.
struct stream_context_close {
    boost::shared_ptr<FFMPEGInputContext> input;

    void operator()(AVFormatContext* context) const noexcept {
        avformat_close_input(&context);
    }
};

struct descriptor_guard {
    const int fd;
    ~descriptor_guard() { ::close(fd); }
};

// avformat_open_input frees a context it fails to open; the caller's pointer is then null.
AVFormatContext* alloc_format_context() {
    AVFormatContext* context = avformat_alloc_context();
    if (!context)
        VANTEL_THROW_FF(errors::bad_alloc(), "avformat_alloc_context");
    return context;
}

}  // namespace

void dt_av_register_all() {
    static const bool done = [] {
        av_log_set_level(AV_LOG_INFO);
        return true;
    }();
    (void)done;
}

AVFormatContextPtr dt_av_open_input_file(const char* path, const AVInputFormat* format,
                                         AVDictionary** options) {
    dt_av_register_all();
    // Only a regular file is opened, and the look does not block: open(2) of a FIFO without
    // a writer would wait for ever. FFmpeg then opens the very file looked at, through our
    // descriptor, so nothing put in its place meanwhile is read instead.
    struct stat status = {};
    const int fd = OpenRegularFile(path ? path : "", status);
    if (fd < 0)
        VANTEL_THROW_FF_CODE(errors::failure("could't open file"), "av_open_input_file",
                             -errno);
    const descriptor_guard guard{fd};
    AVFormatContext* context = alloc_format_context();
    // The name is always a local file: a path that looks like "concat:..." or "http:..." must
    // not reach another protocol, nor may anything the file refers to.
    context->protocol_whitelist = av_strdup("file");
    if (!context->protocol_whitelist) {
        avformat_free_context(context);
        VANTEL_THROW_FF(errors::bad_alloc(), "av_strdup");
    }
    const std::string url = "file:/proc/self/fd/" + std::to_string(fd);
    if (int code = avformat_open_input(&context, url.c_str(), format, options); code < 0)
        VANTEL_THROW_FF_CODE(errors::failure("could't open file"), "av_open_input_file", code);
    return make_input_context_ptr(context);
}

AVFormatContextPtr dt_av_open_input_file(const InputStreamPtr& stream,
                                         const AVInputFormat* format, AVDictionary** options) {
    dt_av_register_all();
    auto input = boost::make_shared<FFMPEGInputContext>(stream);
    AVFormatContext* context = alloc_format_context();
    context->pb = input->io_context();
    // On failure FFmpeg frees the context but not our I/O context, which `input` releases.
    if (int code = avformat_open_input(&context, "inputstream", format, options); code < 0)
        VANTEL_THROW_FF_CODE(errors::failure("could't open stream"), "av_open_input_file", code);
    try {
        return AVFormatContextPtr(context, stream_context_close{input});
    } catch (...) {
        avformat_close_input(&context);
        throw;
    }
}

void dt_av_find_stream_info(AVFormatContext* context) {
    if (int code = avformat_find_stream_info(context, nullptr); code < 0)
        VANTEL_THROW_FF_CODE(errors::failure("could't receive stream info"),
                             "av_find_stream_info", code);
}

AVPacketPtr dt_av_create_packet() {
    AVPacketPtr packet = make_packet_ptr(av_packet_alloc());
    if (!packet)
        BOOST_THROW_EXCEPTION(errors::bad_alloc());
    return packet;
}

AVPacketPtr dt_av_read_frame(AVFormatContext* context, bool& eof) {
    if (!context)
        BOOST_THROW_EXCEPTION(errors::invalid_operation());
    eof = false;
    AVPacketPtr packet = dt_av_create_packet();
    int code = 0;
    do {
        code = av_read_frame(context, packet.get());
    } while (code == AVERROR(EAGAIN));
    // Only the end of the input ends it; an I/O error mid-file is a failure, not a short file.
    // Demuxers often report a failed read as the end, so the I/O context has the last word.
    if (code == AVERROR_EOF && context->pb && context->pb->error < 0)
        code = context->pb->error;
    if (code == AVERROR_EOF) {
        eof = true;
        return {};
    }
    if (code < 0)
        VANTEL_THROW_FF_CODE(media_splitter::error(), "av_read_frame", code);
    return packet;
}

void dt_av_seek_frame(AVFormatContext* context, std::int32_t stream_index, dt_ts_t timestamp,
                      std::int32_t flags) {
    if (!context)
        BOOST_THROW_EXCEPTION(errors::invalid_operation());
    if (int code = av_seek_frame(context, stream_index, timestamp, flags); code < 0)
        VANTEL_THROW_FF_CODE(media_splitter::error(), "av_seek_frame", code);
}

}  // namespace details
}  // namespace media
}  // namespace vantel
