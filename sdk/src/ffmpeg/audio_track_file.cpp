/*
 * Reads one audio stream of a media file through a media_splitter and serves it as timed blocks in
 * a wanted format, with times in milliseconds. read decodes until enough samples are buffered.
 * decode_next takes packets from next_packet, which fills a mutex-guarded queue through
 * fetch_packet. push_decoded converts each decoded block into format_ through a converter that is
 * rebuilt whenever the decoded format changes, then appends it to output_. At the end of the
 * stream, finish_input flushes the decoder and the converter and sets drained_. seek discards
 * every buffer, the converter and the decoder state, then moves the splitter; a looping track
 * wraps positions by its duration and rewinds at the end of the file.
 */
#include "ffmpeg/audio_track_file.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>

namespace vantel {
namespace media {
namespace {

// Formats count as equal when all four fields match.
bool same_format(const audio_format& a, const audio_format& b) {
    return a.sample_rate() == b.sample_rate() && a.sample_format() == b.sample_format() &&
           a.channels() == b.channels() && a.channel_layout() == b.channel_layout();
}

audio_format_ptr format_of(const audio_data& block) {
    return audio_format::create(block.sample_rate(), block.sample_format(), block.channels(),
                                block.channel_layout());
}

}  // namespace

audio_track_file::error::error() { set_message("audio_track_file error"); }

audio_track_file::error::error(const std::string& detail) {
    set_message("audio_track_file error: " + detail);
}

boost::shared_ptr<audio_track_file> audio_track_file::create(const std::string& path,
                                                             const audio_format* wanted,
                                                             bool looping) {
    // The public flag reaches the constructor as an int, which is then tested against zero.
    return boost::make_shared<audio_track_file>(path, wanted, looping ? 1 : 0);
}

boost::shared_ptr<audio_track_file> audio_track_file::create(const media_splitter_ptr& splitter,
                                                             const audio_format* wanted,
                                                             bool looping) {
    return boost::make_shared<audio_track_file>(splitter, wanted, looping ? 1 : 0);
}

audio_track_file::audio_track_file(const std::string& path, const audio_format* wanted,
                                   int looping)
    : capacity_(std::numeric_limits<std::size_t>::max()), looping_(looping != 0) {
    // Both kinds of splitter failure surface as the same audio_track_file error.
    try {
        open_stream(media_splitter::create(path.c_str()), wanted);
    } catch (const media_splitter::error&) {
        BOOST_THROW_EXCEPTION(error("media_splitter fail"));
    } catch (const errors::failure&) {
        // What the demuxer throws when the file cannot be opened or probed.
        BOOST_THROW_EXCEPTION(error("media_splitter fail"));
    }
}

audio_track_file::audio_track_file(const media_splitter_ptr& splitter,
                                   const audio_format* wanted, int looping)
    : capacity_(std::numeric_limits<std::size_t>::max()), looping_(looping != 0) {
    if (!splitter)
        BOOST_THROW_EXCEPTION(error("media_splitter fail"));
    open_stream(splitter, wanted);
}

void audio_track_file::open_stream(const media_splitter_ptr& splitter, const audio_format* wanted) {
    // A negative index means the splitter has no audio stream. splitter_ is stored before that
    // check.
    const int index = find_stream(*splitter, dt_media_type_audio);
    splitter_ = splitter;
    if (index < 0)
        BOOST_THROW_EXCEPTION(error("no audio"));
    const stream_info_ptr chosen = splitter->get_stream_info(static_cast<std::uint32_t>(index));
    decoder_info_ = chosen->decoder_info();
    auto info = boost::dynamic_pointer_cast<audio_decoder_info>(decoder_info_);
    decoder_ = audio_decoder::create(info);
    // The cast gives null when the stream's decoder info is not audio info; both this and a failed
    // decoder end in "no audio".
    if (!info || !decoder_)
        BOOST_THROW_EXCEPTION(error("no audio"));
    const audio_format_ptr decoder_format = audio_format::create(
        info->sample_rate(), info->sample_format(), info->channels(), info->channel_layout());
    // Without a wanted format, output stays in the decoder's own format.
    format_ = audio_format::copy(wanted ? wanted : decoder_format.get());
    output_ = audio_buffer::create(0, format_.get());
    const AVRational base = chosen->time_base();
    const std::int64_t length = chosen->duration();
    if (length != dt_no_ts && base.den != 0)
        duration_ = static_cast<double>(base.num) / base.den * 1000.0 * length;
    stream_index_ = chosen->index();
}

double audio_track_file::skip(double longest) {
    (void)read(longest);
    // Decodes up to `longest` milliseconds and discards them; the new position is what remains.
    return position_;
}

double audio_track_file::seek(double time) {
    {
        boost::mutex::scoped_lock lock(queue_mutex_);
        queue_.clear();
    }
    // Wakes a producer that may be blocked on a full queue now that the queue is empty.
    not_full_.notify_one();
    output_ = audio_buffer::create(0, format_.get());
    converter_.reset();
    source_format_.reset();
    // No decoder state may survive the jump.
    decoder_ = audio_decoder::create(boost::dynamic_pointer_cast<audio_decoder_info>(decoder_info_));
    at_end_ = false;
    drained_ = false;
    rewound_ = false;

    // Negative times count as 0. Looping keeps the remainder: with a duration of 10000 and a time
    // of 25000, the target is 25000 - 2*10000 = 5000 while position_ becomes 25000. Without
    // looping, a time past the end is clamped to the duration.
    double target = std::max(0.0, time);
    if (looping_ && duration_ > 0.0) {
        target -= duration_ * static_cast<std::int32_t>(target / duration_);
    } else if (target > duration_) {
        target = duration_;
        time = duration_;
    }
    const AVRational base = splitter_->file_info()->time_base();
    // With a zero numerator, returns 0 after the buffers were reset and position_ was left
    // unchanged.
    if (base.num == 0)
        return 0.0;
    position_ = time;
    if (!looping_ && duration_ > 0.0 && target >= duration_) {
        // Nothing lies at or past the end, and demuxers refuse to seek there.
        at_end_ = true;
        return time;
    }
    // Converts milliseconds to the file's time base: base 1/90000 and a target of 5000 give 90000
    // * 5 / 1 = 450000.
    splitter_->seek(static_cast<dt_ts_t>(base.den * (target / 1000.0) / base.num));
    return time;
}

audio_data_timed_ptr audio_track_file::read(double longest) {
    const int rate = format_->sample_rate();
    // Rounds to the nearest frame count: 20 ms at 44100 Hz gives 882 + 0.5, which truncates to
    // 882.
    const auto wanted = static_cast<std::int32_t>(longest / 1000.0 * rate + 0.5);
    // A negative request counts as zero; decoding stops early once the stream is drained.
    while (output_->samples() < static_cast<std::size_t>(std::max(wanted, 0)) && !drained_)
        decode_next();
    if (std::min<std::size_t>(output_->samples(), static_cast<std::size_t>(std::max(wanted, 0))) == 0)
        return {};
    auto block = boost::make_shared<audio_data_timed>();
    block->data = output_->read(wanted);
    // The duration comes from the samples actually read, which can be fewer than requested near
    // the end: 441 samples at 44100 Hz give 10 ms.
    block->duration = block->data->samples() * 1000.0 / rate;
    // A block is stamped with the position before it, and the position then advances past it.
    block->time = position_;
    position_ += block->duration;
    return block;
}

bool audio_track_file::fetch_packet() {
    if (at_end_)
        return false;
    // Packets of other streams still count as progress and return true, but they are not queued.
    if (media_packet_ptr packet = splitter_->read_packet()) {
        rewound_ = false;
        if (packet->stream_index() == stream_index_) {
            {
                boost::mutex::scoped_lock lock(queue_mutex_);
                // The producer blocks while the queue holds capacity_ packets or more; seek and
                // next_packet wake it.
                while (queue_.size() >= capacity_)
                    not_full_.wait(lock);
                queue_.push_back(packet);
            }
            not_empty_.notify_one();
        }
        return true;
    }
    // A whole pass from the start that gave no packet ends a looping read too.
    if (!looping_ || rewound_) {
        at_end_ = true;
        return false;
    }
    // After rewinding, the call recurses once. If that call gets no packet, rewound_ is set, so
    // reading ends instead of rewinding again.
    splitter_->seek(0);
    rewound_ = true;
    return fetch_packet();
}

media_packet_ptr audio_track_file::next_packet() {
    // Keeps fetching until a packet of this stream is queued, because fetch_packet can succeed on
    // packets of other streams. A failed fetch means the end of the stream.
    for (;;) {
        {
            boost::mutex::scoped_lock lock(queue_mutex_);
            if (!queue_.empty())
                break;
        }
        if (!fetch_packet())
            return {};
    }
    media_packet_ptr packet;
    {
        boost::mutex::scoped_lock lock(queue_mutex_);
        // The lock was released after the emptiness check, so the wait covers the queue being
        // emptied in between.
        while (queue_.empty())
            not_empty_.wait(lock);
        packet = queue_.front();
        queue_.pop_front();
    }
    not_full_.notify_one();
    return packet;
}

void audio_track_file::decode_next() {
    media_packet_ptr packet = next_packet();
    if (!packet) {
        // No packet left: flush the decoder and the converter instead.
        finish_input();
        return;
    }
    audio_data_timed_ptr decoded = decoder_->decode_timed(packet);
    // Decoder calls that give no samples are dropped.
    if (decoded && decoded->data && decoded->data->samples() > 0)
        push_decoded(decoded->data);
}

// The codec's and the resampler's last samples are the end of the sound: without them a
// marker in the last milliseconds never arrives.
void audio_track_file::finish_input() {
    for (;;) {
        // An empty packet asks the decoder for its buffered samples; the loop ends when it gives
        // nothing more.
        audio_data_timed_ptr decoded = decoder_->decode_timed({});
        if (!decoded || !decoded->data || decoded->data->samples() == 0)
            break;
        push_decoded(decoded->data);
    }
    drain_converter();
    // Stops read's decoding loop; only seek clears it.
    drained_ = true;
}

void audio_track_file::push_decoded(const audio_data_ptr& block) {
    audio_format_ptr block_format = format_of(*block);
    // Creates a converter for the first block and whenever the format changes. When converter_ is
    // null, the short-circuit keeps source_format_ from being used.
    if (!converter_ || !same_format(*block_format, *source_format_)) {
        // Samples still inside the old conversion belong before the new format's.
        drain_converter();
        // Target first, source second: from the decoded block's format into format_.
        converter_ = audio_convert::create(format_.get(), block_format.get());
        source_format_ = block_format;
    }
    converter_->push_back(block.get());
    // Only a non-empty read is appended to the output.
    if (const std::size_t ready = converter_->samples())
        output_->push_back(converter_->read(static_cast<int>(ready)));
}

void audio_track_file::drain_converter() {
    if (!converter_)
        return;
    // A pass-through FIFO holds no delay line to flush.
    if (!same_format(*source_format_, *format_))
        converter_->push_back(static_cast<const audio_data*>(nullptr));
    if (const std::size_t ready = converter_->samples())
        output_->push_back(converter_->read(static_cast<int>(ready)));
}

}  // namespace media
}  // namespace vantel
