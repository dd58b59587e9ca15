// The copy itself: open the inputs, make one output stream per copied input stream, then move
// packets across with their timestamps rescaled, checking every read and write.
#include <climits>
#include <cstring>
#include <vector>

#include <boost/format.hpp>
#include <boost/make_shared.hpp>
#include <boost/log/trivial.hpp>

#include "ffmpeg/ff_output.h"
#include "ffmpeg/ff_routines.h"
#include "ffmpeg/convert/input_probe.h"
#include "ffmpeg/convert/part_file.h"
#include "ffmpeg/convert/stream_copy_internal.h"
#include "media/setting_keys.h"

extern "C" {
#include <libavutil/error.h>
}

namespace vantel {
namespace media {
namespace details {
namespace {

// Counted only across consecutive EAGAIN results, and a packet of another stream resets it. For
// example, 99 EAGAINs in a row are retried, but the 100th falls through and fails the source as a
// read error.
constexpr int read_retries = 100;  // EAGAIN in a row before a read counts as failed

// Logs the line and returns failed, so every step can end with a single return fail(...).
remux::State fail(const std::string& line) {
    BOOST_LOG_TRIVIAL(error) << line;
    return remux::failed;
}

std::string error_text(int code) {
    char text[256] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// One copied input stream and its place in the output.
struct copy_source {
    AVFormatContextPtr input;
    int index = -1;              // in the input
    AVStream* output = nullptr;  // in the output context
    // Used by may_read's pacing and by the video dts repair. It starts at 0, so both sources start
    // level.
    std::int64_t last_dts = 0;   // in the output stream's time base
    // input_cut_short compares this with the length the stream declares.
    std::int64_t end_time = 0;   // dts + duration of the last packet, input time base
    // Stays true until open_inputs sets the source up. A source with no file or no stream
    // therefore never reads and gets no output stream.
    bool finished = true;
    bool failed = false;
    bool is_video = false;

    // Valid only when input is set and index >= 0.
    [[nodiscard]] AVStream* stream() const { return input->streams[index]; }
    [[nodiscard]] bool active() const { return !finished && !failed; }
};

AVFormatContextPtr open_input(const std::string& path) {
    AVFormatContextPtr context = dt_av_open_input_file(path.c_str(), nullptr, nullptr);
    dt_av_find_stream_info(context.get());
    return context;
}

int find_stream(AVFormatContext* context, AVMediaType type) {
    // No decoder check is requested, so a found stream is returned directly. The scan below runs
    // only on AVERROR_DECODER_NOT_FOUND and picks the last stream of the type. Any other negative
    // result, such as no stream of that type, is returned unchanged, so callers test for < 0.
    const int index = av_find_best_stream(context, type, -1, -1, nullptr, 0);
    if (index != AVERROR_DECODER_NOT_FOUND)
        return index;
    int last = -1;
    for (unsigned i = 0; i < context->nb_streams; ++i)
        if (context->streams[i]->codecpar->codec_type == type)
            last = static_cast<int>(i);
    return last;
}

// The input's cover picture, kept only for MP3 output when asked for.
int find_cover(AVFormatContext* context) {
    // The first stream marked as an attached picture with a non-empty picture packet wins; the
    // result is -1 when there is none.
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) && stream->attached_pic.size > 0)
            return static_cast<int>(i);
    }
    return -1;
}

bool wants_cover(const media_settings& settings, const std::string& format_name) {
    // Only for the "mp3" muxer; embed-cover defaults to false.
    return format_name == "mp3" && settings.get<bool>(setting_keys::embed_cover, false);
}

void copy_codec_tag(AVFormatContext* output, const AVStream* in, AVStream* out) {
    const AVCodecTag* const* table = output->oformat->codec_tag;
    const std::uint32_t tag = in->codecpar->codec_tag;
    const AVCodecID id = in->codecpar->codec_id;
    unsigned int found = 0;
    out->codecpar->codec_tag = 0;
    // The input's tag is kept when the muxer has no tag table, when the table maps that tag to the
    // same codec, or when the table has no tag for the codec at all. Otherwise the tag stays 0 and
    // the muxer chooses one.
    if (!table || av_codec_get_id(table, tag) == id || !av_codec_get_tag2(table, id, &found))
        out->codecpar->codec_tag = tag;
}

// The stream's parameters as the input has them; the muxer picks the tag when the input's would
// be wrong for the new container.
remux::State copy_parameters(AVFormatContext* output, const AVStream* in, AVStream* out) {
    const int r = avcodec_parameters_copy(out->codecpar, in->codecpar);
    if (r < 0)
        return fail("do_remux: avcodec_parameters_copy " + error_text(r));
    copy_codec_tag(output, in, out);
    if (!copy_stream_marks(in, out))
        return fail("do_remux: av_stream_new_side_data failed");
    // Only a starting value: avformat_write_header may change it, which is why retime_packet reads
    // the output time base at write time.
    out->time_base = in->time_base;
    AVCodecParameters* par = out->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
        const bool mp3_frame_align = par->codec_id == AV_CODEC_ID_MP3 &&
            (par->block_align == 1 || par->block_align == 1152 || par->block_align == 576);
        // MP3 with a block_align of 1, 576 or 1152 gets 0, and so does AC-3 with any value; other
        // audio keeps its own.
        if (mp3_frame_align || par->codec_id == AV_CODEC_ID_AC3)
            par->block_align = 0;
    } else if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
        // The stream's aspect ratio is preferred when set, otherwise the codec's. Both output
        // fields then hold the same value, so container and codec agree.
        out->sample_aspect_ratio =
            in->sample_aspect_ratio.num ? in->sample_aspect_ratio : par->sample_aspect_ratio;
        par->sample_aspect_ratio = out->sample_aspect_ratio;
        out->avg_frame_rate = in->avg_frame_rate;
    }
    return remux::done;
}

remux::State add_output_stream(AVFormatContext* output, copy_source& source) {
    source.output = avformat_new_stream(output, nullptr);
    if (!source.output)
        return fail(source.is_video ? "do_remux: can't create video stream"
                                    : "do_remux: can't create audio stream");
    // The id becomes the new stream's index, since nb_streams has already grown by one.
    source.output->id = static_cast<int>(output->nb_streams) - 1;
    return copy_parameters(output, source.stream(), source.output);
}

// Reads the next packet of `source`'s stream into `packet`; false at the end or on failure.
bool read_source_packet(copy_source& source, AVPacket* packet) {
    AVFormatContext* input = source.input.get();
    for (int tries = 0;;) {
        int code = av_read_frame(input, packet);
        if (code == AVERROR(EAGAIN) && ++tries < read_retries)
            continue;
        // Demuxers often report a failed read as the end; the I/O context knows better.
        if (code == AVERROR_EOF && input->pb && input->pb->error < 0)
            code = input->pb->error;
        if (code == AVERROR_EOF) {
            source.finished = true;
            return false;
        }
        if (code < 0) {
            BOOST_LOG_TRIVIAL(error) << "do_remux: av_read_frame " << error_text(code);
            source.failed = true;
            return false;
        }
        // Packets of other streams are dropped here and the retry count is reset. A kept cover
        // stream's packets land here too; the cover is written separately from attached_pic.
        if (packet->stream_index == source.index)
            return true;
        av_packet_unref(packet);
        tries = 0;
    }
}

void retime_packet(copy_source& source, AVPacket* packet) {
    const AVRational from = source.stream()->time_base;
    const AVRational to = source.output->time_base;
    // end_time is taken before rescaling, in the input time base, from the last packet that has a
    // dts.
    if (packet->dts != AV_NOPTS_VALUE)
        source.end_time = packet->dts + packet->duration;
    // Unlike av_rescale_q, this leaves a missing timestamp missing.
    av_packet_rescale_ts(packet, from, to);
    // Video dts is forced to rise: with last_dts 1000, a packet at 990 gets 1001, while an equal
    // dts passes. Audio is left as read.
    if (source.is_video && packet->dts != AV_NOPTS_VALUE && packet->dts < source.last_dts)
        packet->dts = source.last_dts + 1;
    if (packet->dts != AV_NOPTS_VALUE)
        source.last_dts = packet->dts;
    // A pts below the dts is raised to it, since a packet cannot be shown before it is decoded.
    if (packet->pts != AV_NOPTS_VALUE && packet->dts != AV_NOPTS_VALUE && packet->pts < packet->dts)
        packet->pts = packet->dts;
    packet->stream_index = source.output->index;
    // The input's byte position has no meaning in the output.
    packet->pos = -1;
}

bool input_cut_short(const copy_source& source) {
    const AVStream* stream = source.stream();
    // For example, end_time 900000 with start_time 0 in 1/90000 gives 10 s, passed on as 10000 ms.
    std::int64_t covered = source.end_time;
    if (stream->start_time != AV_NOPTS_VALUE)
        covered -= stream->start_time;
    return media::input_cut_short(source.input.get(), source.index,
                                  covered * av_q2d(stream->time_base) * 1000.0);
}

// A source reads only while it is at most a second ahead of the other, so the muxer's
// interleaving queue stays short.
bool may_read(const copy_source& source, const copy_source& other) {
    if (!source.active())
        return false;
    if (!other.active())
        return true;
    // Source minus other, in seconds: other at 2.0 s and source at 3.5 s give 1.5, so source
    // waits. The source that is behind always gets 0 or less, so while both are active at least
    // one may read and the loop keeps going.
    return rescale_pts_delta(other.last_dts, source.last_dts, other.output->time_base,
                             source.output->time_base) <= 1.0;
}

class copy_run {
public:
    // Keeps a reference to `inputs`, so they must outlive the run, as they do inside do_remux.
    copy_run(Controller::Impl* control, const remux_input_files& inputs,
             const media_settings_ptr& settings)
        : control_(control), inputs_(inputs), settings_(media_settings::create(settings)) {}

    remux::State run(const std::string& output_path) {
        if (canceled())
            return remux::canceled;
        std::string format_name = settings_->get(setting_keys::output_format);
        if (format_name.empty())
            format_name = "mp4";
        if (remux::State s = open_inputs(format_name); s != remux::done)
            return s;
        if (remux::State s = create_output(format_name); s != remux::done)
            return s;
        // The temporary name is chosen only once the inputs and the output context are ready.
        // Every return below other than a successful commit lets part's destructor remove the
        // temporary file, leaving the target untouched.
        part_file part(output_path);
        if (remux::State s = write_header(part.path()); s != remux::done)
            return s;
        if (remux::State s = copy_packets(); s != remux::done)
            return s;
        if (remux::State s = finish_output(); s != remux::done)
            return s;
        return part.commit() ? remux::done : remux::failed;
    }

private:
    bool canceled() const { return control_ && control_->is_canceled(); }

    remux::State open_inputs(const std::string& format_name) {
        if (!inputs_.video_path.empty()) {
            video_.input = open_input(inputs_.video_path);
            video_.is_video = true;
            video_.index = find_stream(video_.input.get(), AVMEDIA_TYPE_VIDEO);
            if (video_.index < 0)
                return fail("do_remux: can't find videoStream");
            video_.finished = false;
            discard_streams_except(video_.input.get(), {video_.index});
        }
        if (!inputs_.audio_path.empty()) {
            // A context the caller has already opened is used as is, so the file is not probed
            // twice.
            audio_.input = inputs_.audio_input ? inputs_.audio_input : open_input(inputs_.audio_path);
            audio_.index = find_stream(audio_.input.get(), AVMEDIA_TYPE_AUDIO);
            // With allow_missing_audio the source stays finished: no audio stream is made and
            // nothing is read from it.
            if (audio_.index < 0) {
                if (!inputs_.allow_missing_audio)
                    return fail("do_remux: can't find audioStream");
            } else {
                audio_.finished = false;
                if (wants_cover(*settings_, format_name))
                    cover_ = find_cover(audio_.input.get());
                // cover_ is still -1 here unless an MP3 output asked for a cover and the input has
                // one.
                discard_streams_except(audio_.input.get(), {audio_.index, cover_});
            }
        }
        open_subtitles(format_name);
        return remux::done;
    }

    // Only MP4 and Matroska take the subtitles; other containers leave them out.
    void open_subtitles(const std::string& format_name) {
        // Any other format leaves subtitles_ empty, so no subtitle entry is opened.
        int mode = -1;
        if (format_name == "mp4")
            mode = SubtitleEncodingContext::mp4_mov_text;
        else if (format_name == "matroska")
            mode = SubtitleEncodingContext::matroska_ass;
        if (mode < 0)
            return;
        // The copied video's width and height, or 0 when there is no video.
        const AVCodecParameters* picture =
            video_.input ? video_.stream()->codecpar : nullptr;
        for (const remux_subtitle_entry& entry : inputs_.subtitles)
            subtitles_.push_back(boost::make_shared<SubtitleEncodingContext>(
                entry, entry.language, picture ? picture->width : 0,
                picture ? picture->height : 0, mode));
    }

    remux::State create_output(const std::string& format_name) {
        int r = 0;
        output_ = create_output_context(format_name, r);
        // r tells a missing muxer apart from any other failure to build the context.
        if (r == AVERROR_MUXER_NOT_FOUND)
            return fail("do_remux: can't find output format");
        if (!output_)
            return fail(str(boost::format("do_remux: can't find output format context %1%") % r));
        // Streams go into the output in this order: video, audio, cover, then usable subtitles.
        if (!video_.finished)
            if (remux::State s = add_output_stream(output_.get(), video_); s != remux::done)
                return s;
        if (!audio_.finished)
            if (remux::State s = add_output_stream(output_.get(), audio_); s != remux::done)
                return s;
        if (cover_ >= 0) {
            cover_output_ = avformat_new_stream(output_.get(), nullptr);
            if (!cover_output_)
                return fail("do_remux: can't create cover stream");
            if (remux::State s = copy_parameters(output_.get(), audio_.input->streams[cover_],
                                                 cover_output_);
                s != remux::done)
                return s;
        }
        for (const SubtitleEncodingContextPtr& subtitle : subtitles_)
            if (subtitle->usable)
                add_subtitle_stream(output_.get(), *subtitle);
        r = set_container_tags(output_.get(), *settings_);
        return r < 0 ? fail("do_remux: av_dict_set " + error_text(r)) : remux::done;
    }

    remux::State write_header(const std::string& path) {
        // The header needs every stream to be added first, so this runs after create_output.
        if (open_output_file(output_.get(), path) < 0)
            return fail("do_remux: can't open output file " + path);
        if (avformat_write_header(output_.get(), nullptr) < 0)
            return fail("do_remux: can't write output file header");
        if (cover_output_)
            return write_cover();
        return remux::done;
    }

    remux::State write_cover() {
        // The cover is sent once, right after the header, as a copy of the input's attached
        // picture at time 0. The copy is freed whether or not the write succeeds.
        AVPacket* picture = av_packet_clone(&audio_.input->streams[cover_]->attached_pic);
        if (!picture)
            return fail("do_remux: can't copy the cover picture");
        picture->stream_index = cover_output_->index;
        picture->pts = picture->dts = 0;
        const int r = av_interleaved_write_frame(output_.get(), picture);
        av_packet_free(&picture);
        return r < 0 ? fail("do_remux: can't write the cover picture " + error_text(r))
                     : remux::done;
    }

    remux::State copy_packets() {
        const AVPacketPtr packet = dt_av_create_packet();
        // A written cover counts as output for the empty check below.
        bool copied = cover_output_ != nullptr;
        // Each round reads at most one packet per source and one subtitle per file, and checks
        // cancel once.
        while (video_.active() || audio_.active() || subtitles_active()) {
            if (canceled())
                return remux::canceled;
            for (copy_source* source : {&video_, &audio_}) {
                copy_source& other = source == &video_ ? audio_ : video_;
                if (!may_read(*source, other) || !read_source_packet(*source, packet.get()))
                    continue;
                retime_packet(*source, packet.get());
                const int r = av_interleaved_write_frame(output_.get(), packet.get());
                if (r < 0)
                    return fail("do_remux: av_interleaved_write_frame " + error_text(r));
                copied = true;
            }
            // One subtitle of each file per round: they are few, and the muxer orders them.
            for (const SubtitleEncodingContextPtr& subtitle : subtitles_) {
                if (!subtitle->active())
                    continue;
                const int r = write_next_subtitle(output_.get(), *subtitle);
                if (r < 0)
                    return fail("do_remux: av_interleaved_write_frame " + error_text(r));
                // Only a positive result from write_next_subtitle counts as copied.
                copied = copied || r > 0;
            }
        }
        // A cancel ends a waiting read with an error; that is the cancel, not a failure.
        if (video_.failed || audio_.failed)
            return canceled() ? remux::canceled : remux::failed;
        // A source that was never opened (no input) or has no stream (index < 0) is not checked.
        for (copy_source* source : {&video_, &audio_})
            if (source->input && source->index >= 0 && input_cut_short(*source))
                return fail("do_remux: the input ends before its index says");
        // A container without a single packet is no result (FFmpeg cannot read such a
        // Matroska file back).
        if (!copied)
            return fail("do_remux: nothing to copy");
        return remux::done;
    }

    remux::State finish_output() {
        // The trailer result is checked before the close result; either failing fails the copy, so
        // commit is never reached.
        const output_close_result closed = finish_output_file(output_.get(), true);
        if (closed.trailer < 0)
            return fail("do_remux: av_write_trailer " + error_text(closed.trailer));
        if (closed.close < 0)
            return fail("do_remux: avio_close " + error_text(closed.close));
        return remux::done;
    }

    bool subtitles_active() const {
        for (const SubtitleEncodingContextPtr& subtitle : subtitles_)
            if (subtitle->active())
                return true;
        return false;
    }

    // May be null, in which case canceled() always returns false.
    Controller::Impl* const control_;
    const remux_input_files& inputs_;
    const media_settings_ptr settings_;
    copy_source video_;
    copy_source audio_;
    int cover_ = -1;                    // cover stream in the audio input
    AVStream* cover_output_ = nullptr;  // owned by output_
    std::vector<SubtitleEncodingContextPtr> subtitles_;  // in entry order
    // Declared last, so it is destroyed before the sources and their inputs.
    AVFormatContextPtr output_;
};

}  // namespace

// Copies the disposition and every side data entry of the stream. Returns false on the first
// failed allocation, leaving the entries already copied in place.
bool copy_stream_marks(const AVStream* in, AVStream* out) {
    out->disposition = in->disposition;
    for (int i = 0; i < in->nb_side_data; ++i) {
        const AVPacketSideData& entry = in->side_data[i];
        std::uint8_t* data = av_stream_new_side_data(out, entry.type, entry.size);
        if (!data)
            return false;
        std::memcpy(data, entry.data, entry.size);
    }
    return true;
}

remux::State do_remux(Controller::Impl* control, const remux_input_files& inputs,
                      const std::string& output, const media_settings_ptr& settings) {
    // A fresh copy_run for each call, so no state carries over from one copy to the next.
    return copy_run(control, inputs, settings).run(output);
}

}  // namespace details
}  // namespace media
}  // namespace vantel
