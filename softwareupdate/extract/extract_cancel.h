#pragma once

#include "extract_delegate.h"

namespace vantel::archive {

// Unwinds an extraction that its delegate stopped in the middle of an entry; the entry's
// output_file removes what was written of it on the way. Each front end catches it and
// returns its "cancelled" code without reporting an error.
struct extract_cancelled
{
};

// Asks the delegate between two pieces of an entry's data, so that a stop never waits for
// a large entry to be written out. Throws extract_cancelled when it says stop.
inline void stop_if_cancelled(ExtractDelegate &delegate)
{
    if (delegate.isCancelled())
        throw extract_cancelled{};
}

} // namespace vantel::archive
