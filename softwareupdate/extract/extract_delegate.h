#pragma once

#include <string>

namespace vantel::archive {

// How an extraction talks to its caller. Every call comes on the extracting thread.
// The caller owns the delegate and keeps it alive for the whole extraction; it is never
// deleted through this interface.
class ExtractDelegate
{
public:
    // The share of the archive done, in percent.
    virtual void progress(double percent) = 0;
    // Asked after every progress report, and between the pieces of an entry's data while
    // more are due; true stops the extraction. An entry stopped in the middle is removed.
    virtual bool isCancelled() = 0;
    // The one failure that ends the extraction, as UTF-8 text; never called twice.
    virtual void error(const std::string &message) = 0;

protected:
    ~ExtractDelegate() = default;
};

} // namespace vantel::archive
