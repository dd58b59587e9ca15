// vantel::media::media_data_timed: a decoded block or picture with its place on the stream's
// clock. Plain record; handles may move between threads.
#pragma once

#include <boost/shared_ptr.hpp>

namespace vantel {
namespace media {

template <class Data>
struct media_data_timed {
    boost::shared_ptr<Data> data;
    double duration = 0.0;  // milliseconds
    double time = 0.0;      // milliseconds from the start of the stream
};

}  // namespace media
}  // namespace vantel
