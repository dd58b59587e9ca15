// vantel::media::audio_filter_amplify: multiplies every sample by a gain and clips the result to
// full scale. Samples are processed as 32-bit float whatever the filter's own format; blocks go
// in and come out in the format given at creation. No lock: one thread at a time.
#pragma once

#include <boost/shared_ptr.hpp>

#include "media/audio_filter.h"

namespace vantel {
namespace media {

class audio_filter_amplify;
using audio_filter_amplify_ptr = boost::shared_ptr<audio_filter_amplify>;

class audio_filter_amplify : public audio_filter {
public:
    // Gain 1.0 until set. Throws errors::invalid_pointer for a null format and what
    // audio_convert::create throws for a format it cannot convert to float.
    [[nodiscard]] static audio_filter_amplify_ptr create(const audio_format* format);

    // set_settings reads "gain" as a decimal number, a "," standing for the point. Throws
    // boost::bad_lexical_cast when it is absent, empty or not a number.
    //
    // Every pushed block is passed on at once: samples() right after a push counts all of it.

private:
    explicit audio_filter_amplify(Impl* impl) : audio_filter(impl) {}
};

}  // namespace media
}  // namespace vantel
