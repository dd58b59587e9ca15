// vantel::media::media_data_timed: a decoded block or picture with its place on the stream's
// clock. Plain record; handles may move between threads.
#pragma once

#include <boost/shared_ptr.hpp>

namespace vantel {
namespace media {

class video_data;

template <class Data>
struct media_data_timed {
    boost::shared_ptr<Data> data;
    double duration = 0.0;  // milliseconds
    double time = 0.0;      // milliseconds from the start of the stream
};

using video_data_timed = media_data_timed<video_data>;
using video_data_timed_ptr = boost::shared_ptr<video_data_timed>;

}  // namespace media
}  // namespace vantel
