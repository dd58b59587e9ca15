/*
 * Writes encoded packets into a container through an FFmpeg output context, with one stream per
 * given codec context. Construction makes the context and its streams, and marks encoders for
 * global headers when the container asks for them. open copies each encoder's parameters onto its
 * stream, opens the file and writes the header. write_packet copies each packet and rescales it
 * into its stream's time base, and close writes the trailer and closes the file. header_written_
 * gates writing and blocks a second open, while a null context_ marks the muxer as closed.
 */
#include "ffmpeg/ff_muxer.h"

#include <cstring>

#include "ffmpeg/av_ptr.h"
#include "log/debug_log.h"
#include "ffmpeg/ff_options.h"
#include "ffmpeg/ff_output.h"
#include "ffmpeg/ff_media_packet.h"
#include "media/media_packet.h"

extern "C" {
#include <libavcodec/version.h>
#include <libavutil/dict.h>
}

namespace vantel {
namespace media {
namespace {

// An open failure is written to the debug log here, the one place that knows the stream
// number or FFmpeg's code; the exception carries the same record, so its catcher need not
// write it again.
template <class Error>
[[noreturn]] void fail_open(Error error, const std::string& record, const char* function = nullptr,
                            int code = 0) {
    // The record is logged before the exception is built, so it appears even if the catcher
    // ignores the error.
    debug_error << record << "\n";
    error << errors::errinfo_record(record);
    if (function)
        error << boost::errinfo_api_function(function);
    // Only negative codes are attached, and they are stored as positive numbers: a code of -2
    // becomes errinfo_errno 2.
    if (code < 0)
        error << boost::errinfo_errno(-code);
    BOOST_THROW_EXCEPTION(error);
}

// For example, open_record("null stream", 1) gives "[ff_simple_media_muxer_impl::open] null stream
// (1)". The number is either a stream index or FFmpeg's result code.
std::string open_record(const std::string& what, long long number) {
    return "[ff_simple_media_muxer_impl::open] " + what + " (" + std::to_string(number) + ")";
}

class ff_simple_media_muxer_impl : public media_muxer::Impl {
public:
    // make_context must run first, because add_streams reads the context's output format flags.
    ff_simple_media_muxer_impl(const std::string& muxer_name, const std::string& path,
                               std::vector<void*> codec_contexts)
        : codec_contexts_(std::move(codec_contexts)), path_(path) {
        make_context(muxer_name);
        add_streams();
    }

    // A copy of the map is kept, and the options are applied to the context now, including the
    // muxer's private options, which are reached as its children.
    void set_options(const media_settings_ptr& settings) override {
        require_context();
        options_ = media_settings::create(settings);
        dt_set_ffmpeg_options(context_.get(), "muxer", options_);
    }

    // Only keys that name a container tag are used. On failure, the tags set before it stay set.
    void set_metadata(const media_settings_ptr& settings) override {
        require_context();
        const media_settings_ptr tags = media_settings::create(settings);
        const int r = set_container_tags(context_.get(), *tags);
        if (r < 0)
            VANTEL_THROW_FF_CODE(media_muxer::error("failed"), "av_dict_set", r);
    }

    // The order matters: streams need the encoders' parameters before the header, and the header
    // needs the open file.
    void open() override {
        require_context();
        if (header_written_)
            BOOST_THROW_EXCEPTION(media_muxer::error("failed"));
        copy_stream_parameters();
        open_file();
        write_header();
    }

    void write_packet(media_packet_ptr packet, int stream_index) override {
        if (!header_written_)
            BOOST_THROW_EXCEPTION(media_muxer::error("failed"));
        // A null packet is ignored without error.
        if (!packet)
            return;
        if (stream_index < 0 || static_cast<unsigned>(stream_index) >= context_->nb_streams)
            BOOST_THROW_EXCEPTION(media_muxer::error("invalid stream index"));
        // The payload is copied into a new FFmpeg packet, because the media_packet interface
        // exposes only a data pointer and size.
        const AVPacketPtr out = make_packet_ptr(av_packet_alloc());
        if (!out)
            VANTEL_THROW_FF(media_muxer::error("failed"), "av_packet_alloc");
        // A size of 0 gives an empty packet, and the copy below is skipped.
        const int r = av_new_packet(out.get(), packet->size());
        if (r < 0)
            VANTEL_THROW_FF_CODE(media_muxer::error("failed"), "av_new_packet", r);
        if (packet->size() > 0)
            std::memcpy(out->data, packet->data(), static_cast<size_t>(packet->size()));
        out->pts = packet->pts();
        out->dts = packet->dts();
        out->flags = packet->flags();
        out->duration = packet->duration();
        out->stream_index = stream_index;
        // The MP3 muxer writes the encoder's delay and padding from it into the LAME tag.
        dt_copy_side_data(*packet, out.get());
        // The stream's time base is used here rather than the encoder's, because writing the
        // header may have changed it. For example, pts 90 in {1, 90} becomes 1000 in {1, 1000}.
        av_packet_rescale_ts(out.get(), packet->time_base(),
                             context_->streams[stream_index]->time_base);
        // On return FFmpeg has taken the packet's payload, and out is left blank for its deleter.
        const int w = av_interleaved_write_frame(context_.get(), out.get());
        if (w < 0)
            VANTEL_THROW_FF_CODE(media_muxer::error_write_packet(), "av_interleaved_write_frame", w);
    }

    void close() override {
        if (!context_)
            return;
        // Taken out first: after a failed trailer FFmpeg has freed the muxer's state, so no path
        // may reach av_write_trailer with this context again.
        const AVFormatContextPtr context = std::move(context_);
        // A trailer is written only after a header was written and while a writable I/O context
        // exists.
        const bool finish = header_written_ && context->pb && context->pb->write_flag;
        header_written_ = false;
        // finish_output_file closes and nulls pb. The local context is freed when this method
        // returns, including when it throws, so its deleter has no file left to close.
        const output_close_result closed = finish_output_file(context.get(), finish);
        if (closed.trailer < 0)
            VANTEL_THROW_FF_CODE(media_muxer::error_write_trailer(), "av_write_trailer",
                                 closed.trailer);
        if (closed.close < 0)
            VANTEL_THROW_FF_CODE(media_muxer::error_write_trailer(), "avio_closep", closed.close);
    }

private:
    void require_context() const {
        if (!context_)
            BOOST_THROW_EXCEPTION(media_muxer::error("failed"));
    }

    // An unknown muxer name is told apart from other context failures by its code.
    void make_context(const std::string& muxer_name) {
        int r = 0;
        context_ = create_output_context(muxer_name, r);
        if (r == AVERROR_MUXER_NOT_FOUND)
            VANTEL_THROW_FF(media_muxer::error_invalid_format(), "av_guess_format");
        if (!context_)
            VANTEL_THROW_FF_CODE(media_muxer::error("failed"), "avformat_alloc_output_context2", r);
    }

    // Streams are added in the order of codec_contexts_, so stream n belongs to entry n. A null
    // entry still gets a stream here and is refused in open.
    void add_streams() {
        const bool global_header = context_->oformat->flags & AVFMT_GLOBALHEADER;
        for (void* codec : codec_contexts_) {
            if (!avformat_new_stream(context_.get(), nullptr))
                VANTEL_THROW_FF(media_muxer::error("failed"), "avformat_new_stream");
            // The encoder reads the flag when it is opened and then puts its headers in extradata.
            if (global_header && codec)
                static_cast<AVCodecContext*>(codec)->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
    }

    void copy_stream_parameters() {
        if (context_->nb_streams != codec_contexts_.size()) {
            const std::string text =
                "[ff_simple_media_muxer_impl::open] nb_streams and externalCodecs_ must be same";
            fail_open(media_muxer::error(text), text);
        }
        for (unsigned n = 0; n < context_->nb_streams; ++n) {
            AVStream* stream = context_->streams[n];
            if (!stream)
                fail_open(media_muxer::error("[ff_simple_media_muxer_impl::open] null stream"),
                          open_record("null stream", n));
            const auto* codec = static_cast<const AVCodecContext*>(codec_contexts_[n]);
            if (!codec)
                fail_open(media_muxer::error("[ff_simple_media_muxer_impl::open] null codec"),
                          open_record("null codec", n));
            // The encoder's time base is only a starting point; avformat_write_header may choose
            // another for the stream.
            stream->time_base = codec->time_base;
            const int r = avcodec_parameters_from_context(stream->codecpar, codec);
            if (r < 0)
                fail_open(media_muxer::error_write_header(),
                          open_record("avcodec_parameters_from_context failed", r),
                          "avcodec_parameters_from_context", r);
            // Sample aspect ratio is copied only for video streams.
            if (codec->codec_type == AVMEDIA_TYPE_VIDEO)
                stream->sample_aspect_ratio = codec->sample_aspect_ratio;
            tag_encoder(stream, codec);
        }
    }

    // Players and tools tell which encoder made a stream by this tag, as FFmpeg's tool writes it.
    static void tag_encoder(AVStream* stream, const AVCodecContext* codec) {
        if (!codec->codec)
            return;
        // The tag is LIBAVCODEC_IDENT, a space, and the encoder's name.
        const std::string name = std::string(LIBAVCODEC_IDENT " ") + codec->codec->name;
        const int r = av_dict_set(&stream->metadata, "encoder", name.c_str(), 0);
        if (r < 0)
            VANTEL_THROW_FF_CODE(media_muxer::error_write_header(), "av_dict_set", r);
    }

    void open_file() {
        const int r = open_output_file(context_.get(), path_);
        if (r < 0)
            fail_open(media_muxer::error_create_file(), open_record("avio_open failed", r),
                      "avio_open", r);
    }

    // The flag is set only after success, so a failed header leaves write_packet refused.
    void write_header() {
        const int r = avformat_write_header(context_.get(), nullptr);
        if (r < 0)
            fail_open(media_muxer::error_write_header(), open_record("avformat_write_header failed", r),
                      "avformat_write_header", r);
        header_written_ = true;
    }

    // Immutable after construction.
    const std::vector<void*> codec_contexts_;  // owned by the encoders
    // The file name is given to open_output_file, which prefixes it with "file:".
    const std::string path_;
    // Null once closed; its deleter closes the file without a trailer when close() was not
    // called.
    AVFormatContextPtr context_;
    // Set by a successful write_header, and cleared by close.
    bool header_written_ = false;
    // Kept but not read again in this class.
    media_settings_ptr options_;  // a copy of the last map given to set_options
};

}  // namespace

// The impl does all of the work; codec_contexts are moved in and never owned.
ff_simple_media_muxer::ff_simple_media_muxer(const std::string& muxer_name,
                                             const std::string& path,
                                             std::vector<void*> codec_contexts)
    : media_muxer(new ff_simple_media_muxer_impl(muxer_name, path, std::move(codec_contexts))) {}

}  // namespace media
}  // namespace vantel
