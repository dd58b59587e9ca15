// vantel::media::audio_track: the sound of one source read as decoded blocks of a chosen
// length. Times are milliseconds. One thread at a time uses a track.
#pragma once

#include <boost/shared_ptr.hpp>

#include "media/audio_format.h"
#include "pipeline/decoder.h"

namespace vantel {
namespace media {

class audio_track {
public:
    // Length of the audio stream.
    [[nodiscard]] virtual double duration() = 0;
    // Time of the next block.
    [[nodiscard]] virtual double position() = 0;
    // Reads and drops one block of at most `longest` ms; returns the new position.
    virtual double skip(double longest) = 0;
    // Moves to `time`; returns the new position.
    virtual double seek(double time) = 0;
    // The next block of at most `longest` ms, in format(); empty at the end.
    [[nodiscard]] virtual audio_data_timed_ptr read(double longest) = 0;
    [[nodiscard]] virtual audio_format_ptr format() = 0;

    virtual ~audio_track() = default;
};

using audio_track_ptr = boost::shared_ptr<audio_track>;

}  // namespace media
}  // namespace vantel
