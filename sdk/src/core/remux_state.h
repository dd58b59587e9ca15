// vantel::media::remux::State: the states a conversion or stream copy reports through its
// callback, each with a value (the fraction done for progress).
#pragma once

#include <boost/function.hpp>

namespace vantel {
namespace media {
namespace remux {

enum State : int {
    progress = 0,  // with the fraction done
    done = 1,      // with 1.0
    canceled = 2,  // with 0.0
    paused = 3,    // with 0.0
    resumed = 4,   // with 1.0
    failed = 5,    // with 0.0
    unknown = 6,   // never reported; forwarded as failed
};

using state_callback = boost::function<void(State, double)>;

// Reports to `notify` when the caller gave one; callers may leave their callback empty.
inline void call_notify(const state_callback& notify, State state, double value) {
    if (notify)
        notify(state, value);
}

}  // namespace remux
}  // namespace media
}  // namespace vantel
