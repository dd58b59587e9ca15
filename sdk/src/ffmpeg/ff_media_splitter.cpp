/*
 * Demuxes a file or an InputStream with libavformat and hands out packets as ff_media_packet
 * objects tagged with their stream's media type, time base and frame rate. Each constructor
 * obtains a format context and passes it to av_media_splitter_impl; all but the one taking a ready
 * context also probe its streams. The impl keeps a table of stream traits by index. It extends the
 * table at construction and after every read, so streams that appear mid-file are covered too.
 * read_packet returns null at the end of the input, and eof() then reports true.
 */
#include "ffmpeg/ff_media_splitter.h"

#include <utility>
#include <vector>

#include <boost/make_shared.hpp>

#include "core/errors.h"
#include "ffmpeg/ff_media_packet.h"
#include "ffmpeg/ff_routines.h"
#include "ffmpeg/ff_stream_info.h"

namespace vantel {
namespace media {
namespace {

// What a packet carries from its stream.
struct stream_traits {
    // These zeros stay when the context's stream slot is null; media_type also stays 0 when the
    // stream has no codec parameters.
    int media_type = 0;
    AVRational time_base{0, 0};
    AVRational frame_rate{0, 0};
};

class av_media_splitter_impl : public media_splitter::Impl {
public:
    // file_info_ is built from context_ after the move only because context_ is declared first and
    // is therefore initialized first.
    av_media_splitter_impl(AVFormatContextPtr context, std::string file_name)
        : context_(std::move(context)),
          file_info_(boost::make_shared<ff_file_info_general>(context_, std::move(file_name))) {
        add_new_streams();
    }

    media_packet_ptr read_packet() override {
        for (;;) {
            // dt_av_read_frame clears eof_ on each call and sets it only at the end of the input;
            // read failures throw instead.
            AVPacketPtr packet = details::dt_av_read_frame(context_.get(), eof_);
            if (eof_)
                return {};
            // Formats without a header (MPEG-PS, FLV) add streams while reading.
            add_new_streams();
            const auto index = static_cast<std::size_t>(packet->stream_index);
            // A packet whose stream has no entry is dropped, and the loop reads the next one.
            if (packet->stream_index < 0 || index >= streams_.size())
                continue;  // no stream to describe it: nobody could use it
            const stream_traits& traits = streams_[index];
            return boost::make_shared<ff_media_packet>(std::move(packet), traits.media_type,
                                                       traits.time_base, traits.frame_rate);
        }
    }

    // With stream index -1, FFmpeg takes the timestamp in AV_TIME_BASE units. eof_ keeps its value
    // until the next read_packet resets it.
    void seek(dt_ts_t timestamp) override {
        details::dt_av_seek_frame(context_.get(), -1, timestamp, 0);
    }

    file_info_general_ptr file_info() override { return file_info_; }

    // Builds a new ff_stream_info on every call. The index is checked against the context's
    // nb_streams, not against streams_.
    stream_info_ptr get_stream_info(std::uint32_t index) override {
        if (!context_)
            BOOST_THROW_EXCEPTION(errors::invalid_operation());
        if (index >= context_->nb_streams)
            BOOST_THROW_EXCEPTION(errors::invalid_argument());
        return boost::make_shared<ff_stream_info>(context_.get(), context_->streams[index]);
    }

    bool eof() override { return eof_; }

private:
    // Starts at the table's current size, so only streams added since the last call are appended.
    // For example, with 2 known and 3 in the context, only index 2 is added; existing entries are
    // never refreshed.
    void add_new_streams() {
        for (unsigned i = streams_.size(); i < context_->nb_streams; ++i) {
            stream_traits traits;
            if (const AVStream* stream = context_->streams[i]) {
                if (stream->codecpar)
                    traits.media_type = stream->codecpar->codec_type;
                traits.time_base = stream->time_base;
                traits.frame_rate = stream->r_frame_rate;
            }
            streams_.push_back(traits);
        }
    }

    AVFormatContextPtr context_;
    file_info_general_ptr file_info_;  // shares context_
    bool eof_ = false;
    std::vector<stream_traits> streams_;  // by stream index; grows with the container's
};

// Throws when stream probing fails; the context's own deleter then frees it as the exception
// unwinds.
AVFormatContextPtr open_probed(AVFormatContextPtr context) {
    details::dt_av_find_stream_info(context.get());
    return context;
}

// Both an empty name and a name FFmpeg does not know give null, which leaves FFmpeg to probe the
// format.
const AVInputFormat* find_format(const std::string& name) {
    return name.empty() ? nullptr : av_find_input_format(name.c_str());
}

AVFormatContextPtr checked(AVFormatContextPtr context) {
    if (!context)
        BOOST_THROW_EXCEPTION(errors::invalid_pointer());
    return context;
}

// A context may have no URL, in which case the name is empty.
std::string name_of(const AVFormatContextPtr& context) {
    return context && context->url ? context->url : "";
}

}  // namespace

// A null path reaches the opener as well; only the stored file name falls back to "".
ff_media_splitter::ff_media_splitter(const char* path)
    : media_splitter(new av_media_splitter_impl(
          open_probed(details::dt_av_open_input_file(path, nullptr, nullptr)),
          path ? path : "")) {}

// Every stream-based splitter reports the same file name, "inputstream".
ff_media_splitter::ff_media_splitter(const InputStreamPtr& stream, const std::string& format_name)
    : media_splitter(new av_media_splitter_impl(
          open_probed(details::dt_av_open_input_file(stream, find_format(format_name), nullptr)),
          "inputstream")) {}

ff_media_splitter::ff_media_splitter(const InputStreamPtr& stream)
    : ff_media_splitter(stream, std::string()) {}

ff_media_splitter::ff_media_splitter(AVFormatContextPtr context)
    : media_splitter(new av_media_splitter_impl(checked(context), name_of(context))) {}

// Opening and probing happen in the constructor, so a failure throws from here instead of
// returning null.
media_splitter_ptr media_splitter::create(const char* path) {
    return boost::make_shared<ff_media_splitter>(path);
}

media_splitter_ptr media_splitter::create(const InputStreamPtr& stream,
                                          const std::string& format_name) {
    return boost::make_shared<ff_media_splitter>(stream, format_name);
}

}  // namespace media
}  // namespace vantel
