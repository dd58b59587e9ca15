// A decoded block or picture with its place in time, as the decoders hand it out.
#pragma once

#include <boost/shared_ptr.hpp>

namespace vantel {
namespace media {

class video_data;

template <typename T>
struct media_data_timed {
    boost::shared_ptr<T> data;
    double duration = 0;  // milliseconds
    double time = 0;      // milliseconds
};

using video_data_timed = media_data_timed<video_data>;
using video_data_timed_ptr = boost::shared_ptr<video_data_timed>;

}  // namespace media
}  // namespace vantel
