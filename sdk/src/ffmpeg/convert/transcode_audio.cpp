/*
 * Converts one audio input into an encoded audio file, with an optional cover picture, written to
 * a part file that is kept only when it commits. transcode_audio builds a transcode_run and calls
 * run, which checks pause and cancel requests, turns a preset into codec, container, cover and
 * bit-rate settings, opens the audio track, then creates the encoders and the muxer and opens
 * them. It writes the cover and then feeds blocks read from the track to the audio encoder,
 * draining its packets into the muxer after each block. Pause and cancel are checked before setup
 * and before every block. An exception leaving the run is reported as failed, unless the control
 * block was canceled.
 */
#include "ffmpeg/convert/transcode_audio.h"

#include <algorithm>
#include <vector>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/exception/diagnostic_information.hpp>
#include <boost/format.hpp>
#include <boost/log/trivial.hpp>
#include <boost/thread/thread.hpp>

#include "media/audio_data.h"
#include "ffmpeg/audio_track_file.h"
#include "ffmpeg/convert/cover_art.h"
#include "ffmpeg/encoder_factory.h"
#include "ffmpeg/media_muxer_creator.h"
#include "ffmpeg/convert/part_file.h"
#include "media/media_packet.h"
#include "media/setting_keys.h"

namespace vantel {
namespace media {
namespace {

const std::string encoder_factory = "vantel/ffmpeg";
constexpr double block_ms = 1000.0;
// In bits per second; set only when a preset is named and the settings carry no audio bit rate.
constexpr int default_bit_rate = 192000;

class transcode_run {
public:
    // A null settings pointer becomes an empty settings object, so the steps below can read and
    // write settings_ without checks.
    transcode_run(const boost::shared_ptr<Controller::Impl>& control,
                  const source_audio_info& source, const std::string& input,
                  const std::string& output, const remux::state_callback& notify,
                  const media_settings_ptr& settings, const video_data_ptr& cover,
                  const probed_input& opened)
        : control_(control), source_(source), input_(input), notify_(notify),
          settings_(settings ? settings : media_settings::create()), cover_(cover),
          opened_(opened), part_(output),
          description_(str(boost::format("<input: %1%; output: %2%>") % input % output)) {}

    // The order matters: apply_preset must set the codec, container and cover flag before the
    // encoders and muxer are made, and the muxer must be made after the encoders because it takes
    // their codec contexts.
    remux::State run() {
        if (!take_requests())
            return remux::canceled;
        if (!apply_preset())
            return remux::failed;
        apply_same_bit_rate();
        open_track();
        audio_encoder_ = create_audio_encoder(encoder_factory, track_->format().get(),
                                              media_settings::create(settings_));
        if (settings_->get<bool>(setting_keys::embed_cover, false))
            create_cover_encoder();
        if (!audio_encoder_)
            return fail("Cannot create audio encoder");
        if (!create_muxer())
            return fail("Cannot create media muxer");
        open_output();
        write_cover();
        return convert_blocks();
    }

    remux::State fail(const std::string& why) const {
        BOOST_LOG_TRIVIAL(warning) << boost::format("Cannot convert %1%. %2%") % description_ % why;
        return remux::failed;
    }

private:
    // False when canceled, also while paused.
    bool take_requests() {
        if (control_->is_canceled())
            return false;
        // A pending pause sends (paused, 0.0) and then polls every 100 ms. A resume taken 250 ms
        // later ends the wait after three sleeps and sends (resumed, 1.0); a cancel during the
        // wait returns false.
        if (!control_->take_pause_request())
            return true;
        notify_(remux::paused, 0.0);
        do {
            boost::this_thread::sleep_for(boost::chrono::milliseconds(100));
            if (control_->is_canceled())
                return false;
        } while (!control_->take_resume_request());
        notify_(remux::resumed, 1.0);
        return true;
    }

    bool apply_preset() {
        // Without a preset the settings are used exactly as given.
        if (!settings_->has(setting_keys::preset))
            return true;
        const preset_id id = preset_from_name(settings_->get(setting_keys::preset));
        if (id == preset_none) {
            // Guessing a format for an unknown name would write a file the user did not ask for.
            fail("Unknown preset '" + settings_->get(setting_keys::preset) + "'");
            return false;
        }
        const preset_row& row = preset_defaults(id);
        if (!settings_->has(setting_keys::audio_codec))
            settings_->set(setting_keys::audio_codec, row.audio_codec);
        // FFmpeg's own Vorbis encoder is experimental: it ignores the bit rate and pads the end.
        if (settings_->get(setting_keys::audio_codec) == "vorbis")
            settings_->set(setting_keys::audio_codec, "libvorbis");
        if (!settings_->has(setting_keys::media_format))
            settings_->set(setting_keys::media_format, std::string("ffmpeg/") + row.container);
        // embed_cover is always rewritten as "1" or "0", so a container whose row forbids a cover
        // turns off the check in run.
        const bool embed = row.cover_allowed && settings_->get<bool>(setting_keys::embed_cover, false);
        settings_->set(setting_keys::embed_cover, embed ? "1" : "0");
        if (!settings_->has(setting_keys::audio_bitrate))
            settings_->set<int>(setting_keys::audio_bitrate, default_bit_rate);
        return true;
    }

    // An unknown source rate (FLAC or PCM beside a video) takes the codec's own rate, never the
    // preset's default, which lies below "High". The encoder lowers what it cannot take.
    void apply_same_bit_rate() {
        // A source with no known bit rate passes 0, which leaves the choice to same_audio_bitrate
        // and the codec.
        if (settings_->get<bool>(setting_keys::same_audio_bitrate, false))
            settings_->set<int>(setting_keys::audio_bitrate,
                                same_audio_bitrate(source_.has_bit_rate ? source_.bit_rate : 0,
                                                   source_.codec_id));
    }

    void open_track() {
        // The input already opened and probed is reused when it has both a splitter and an audio
        // stream; otherwise the file is opened again by path.
        if (opened_.splitter && opened_.audio_stream >= 0) {
            // Video and other streams would only be demuxed to be thrown away.
            discard_streams_except(opened_.context.get(), {opened_.audio_stream});
            track_ = audio_track_file::create(opened_.splitter, nullptr, false);
        } else {
            track_ = audio_track_file::create(input_, nullptr, false);
        }
    }

    void create_cover_encoder() {
        picture_ = make_cover_picture(input_, cover_);
        // With no picture there is no video encoder, so create_muxer adds only the audio context
        // and write_cover does nothing.
        if (!picture_)
            return;
        const media_settings_ptr cover_settings = media_settings::create();
        cover_settings->set(setting_keys::video_codec, "mjpeg");
        cover_settings->set(setting_keys::video_pixfmt, "PIX_FMT_YUVJ420P");
        cover_settings->set<int>(setting_keys::width, cover_width);
        cover_settings->set<int>(setting_keys::height, picture_->height());
        cover_settings->set(setting_keys::video_frame_rate, boost::lexical_cast<std::string>(1.0));
        video_encoder_ = create_video_encoder(encoder_factory, cover_settings);
    }

    bool create_muxer() {
        // Audio is context 0 and the cover is context 1, matching the stream indices given to
        // write_packet below.
        std::vector<void*> contexts{audio_encoder_->codec_context()};
        if (video_encoder_)
            contexts.push_back(video_encoder_->codec_context());
        muxer_ = media_muxer_creator::create(settings_->get(setting_keys::media_format), part_.path(),
                                             contexts);
        return static_cast<bool>(muxer_);
    }

    void open_output() {
        audio_encoder_->open();
        if (video_encoder_)
            video_encoder_->open();
        // The muxer takes the "metadata:" settings among the rest.
        muxer_->set_metadata(settings_);
        muxer_->open();
    }

    void write_cover() {
        if (!video_encoder_)
            return;
        video_encoder_->push(picture_.get());
        // The single cover picture is pushed once, and every packet it yields is written before
        // any audio.
        while (const media_packet_ptr packet = video_encoder_->pop())
            muxer_->write_packet(packet, 1);
    }

    void write_audio_packets() {
        while (const media_packet_ptr packet = audio_encoder_->pop())
            muxer_->write_packet(packet, 0);
    }

    void report_progress(double position) {
        const double duration = track_->duration();
        if (duration <= 0.0)
            return;
        // Progress never goes down and stops at 1.0: with a duration of 10 and a position of 12 it
        // reports 1.0. When the duration is unknown (0 or less) nothing is reported.
        progress_ = std::max(progress_, std::min(1.0, position / duration));
        notify_(remux::progress, progress_);
    }

    remux::State convert_blocks() {
        double position = 0.0;
        for (;;) {
            if (!take_requests())
                return remux::canceled;
            // Blocks are requested at block_ms; a null block means the track has ended.
            const audio_data_timed_ptr block = track_->read(block_ms);
            if (!block)
                break;
            position += block->duration;
            report_progress(position);
            audio_encoder_->push(block->data);
            write_audio_packets();
        }
        // A track that ends early is reported as failed rather than written as a shortened file.
        if (input_cut_short(opened_.context.get(), opened_.audio_stream, position))
            return fail("The input ends before its index says");
        // The last partial frame and the codec's delay are the end of the sound.
        audio_encoder_->flush();
        write_audio_packets();
        // The muxer is closed and released before commit, so the part file is complete when it is
        // kept; if commit fails, the result is failed.
        muxer_->close();
        muxer_.reset();
        return part_.commit() ? remux::done : remux::failed;
    }

    // Immutable after construction.
    const boost::shared_ptr<Controller::Impl> control_;
    const source_audio_info source_;
    const std::string input_;
    const remux::state_callback notify_;
    const media_settings_ptr settings_;
    const video_data_ptr cover_;
    const probed_input opened_;
    // Destroyed after the muxer, so the temporary file is removed once it is closed.
    part_file part_;
    const std::string description_;
    // Released in the opposite order: the muxer first, as it holds the encoders' contexts.
    audio_track_ptr track_;
    audio_encoder_queue_ptr audio_encoder_;
    video_data_ptr picture_;
    video_encoder_queue_ptr video_encoder_;
    media_muxer_ptr muxer_;
    double progress_ = 0.0;
};

}  // namespace

remux::State transcode_audio(const boost::shared_ptr<Controller::Impl>& control,
                             const source_audio_info& source, const std::string& input,
                             const std::string& output, const remux::state_callback& notify,
                             const media_settings_ptr& settings, const video_data_ptr& cover,
                             const probed_input& opened) {
    // The description is built here, outside the run, so the catch can log it even when the
    // constructor throws.
    const std::string description =
        str(boost::format("<input: %1%; output: %2%>") % input % output);
    try {
        transcode_run run(control, source, input, output, notify, settings, cover, opened);
        return run.run();
    } catch (...) {
        // A cancel ends a waiting read with an error; that is the cancel, not a failure.
        if (control->is_canceled())
            return remux::canceled;
        BOOST_LOG_TRIVIAL(warning) << boost::format("Cannot convert %1%. Error: %2%") %
                                          description %
                                          boost::current_exception_diagnostic_information();
    }
    return remux::failed;
}

}  // namespace media
}  // namespace vantel
