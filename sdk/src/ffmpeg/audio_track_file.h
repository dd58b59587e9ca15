// vantel::media::audio_track_file: the first audio stream of a media file, demuxed, decoded and
// converted on the calling thread. One thread at a time.
//
// Every decoded sample is delivered: at the end of the input the decoder and the resampler are
// drained. The decoded format is read from each block, so a stream that changes rate, layout or
// sample format mid-way is still converted correctly into format().
#pragma once

#include <deque>
#include <string>

#include <boost/shared_ptr.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include "media/audio_buffer.h"
#include "media/audio_convert.h"
#include "pipeline/audio_track.h"
#include "pipeline/decoder.h"
#include "core/errors.h"
#include "pipeline/media_splitter.h"

namespace vantel {
namespace media {

class audio_track_file : public audio_track {
public:
    // what(): "audio_track_file error", or "audio_track_file error: " + detail.
    struct error : virtual errors::error {
        error();
        explicit error(const std::string& detail);
    };

    // Opens `path` (UTF-8). `wanted` null: blocks come in the decoder's own format. Throws
    // error ("media_splitter fail" when the file cannot be opened or demuxed, "no audio"),
    // decoder::create_error and the converter's errors.
    [[nodiscard]] static boost::shared_ptr<audio_track_file> create(const std::string& path,
                                                                   const audio_format* wanted,
                                                                   bool looping);
    // Reads the first audio stream of an opened demuxer, which the track then owns; lets a
    // caller that has already probed the file (and chosen what to discard) skip a second probe.
    // Throws error ("no audio") and the decoder's and converter's errors.
    [[nodiscard]] static boost::shared_ptr<audio_track_file> create(
        const media_splitter_ptr& splitter, const audio_format* wanted, bool looping);

    audio_track_file(const std::string& path, const audio_format* wanted, int looping);
    audio_track_file(const media_splitter_ptr& splitter, const audio_format* wanted, int looping);

    double duration() override { return duration_; }
    double position() override { return position_; }
    double skip(double longest) override;
    // Clamped to [0, duration()] (wrapped into it when looping); returns the time asked for,
    // or the duration when clamped. Reading resumes after the end of the input.
    double seek(double time) override;
    // Throws what demuxing, decoding and converting throw; the reader can be read again.
    audio_data_timed_ptr read(double longest) override;
    audio_format_ptr format() override { return format_; }

private:
    void open_stream(const media_splitter_ptr& splitter, const audio_format* wanted);
    [[nodiscard]] bool fetch_packet();
    [[nodiscard]] media_packet_ptr next_packet();
    void decode_next();
    void finish_input();
    void push_decoded(const audio_data_ptr& block);
    void drain_converter();

    media_splitter_ptr splitter_;
    decoder_info_ptr decoder_info_;
    audio_format_ptr format_;
    audio_decoder_ptr decoder_;
    // Converts from source_format_, the format of the blocks the decoder gives now, into
    // format_; rebuilt when that changes. output_ holds converted samples not yet handed out.
    audio_convert_ptr converter_;
    audio_format_ptr source_format_;
    audio_buffer_ptr output_;
    int stream_index_ = -1;

    std::deque<media_packet_ptr> queue_;  // guarded by queue_mutex_
    boost::mutex queue_mutex_;
    boost::condition_variable not_full_;
    boost::condition_variable not_empty_;
    const std::size_t capacity_;

    double position_ = 0.0;
    double duration_ = 0.0;
    bool at_end_ = false;    // no more packets
    bool drained_ = false;   // decoder and converter gave all they held
    const bool looping_;
    bool rewound_ = false;
};

}  // namespace media
}  // namespace vantel
