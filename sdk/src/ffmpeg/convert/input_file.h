// The conversion's input file, opened so that nothing waits for ever: only a regular file is
// accepted, looked at without blocking, and FFmpeg reads it through a descriptor of ours that
// stops at the task's cancel flag. Used by the one thread that runs the conversion.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>

#include "core/controller.h"
#include "ffmpeg/av_ptr.h"

namespace vantel {
namespace media {

struct input_file {
    AVFormatContextPtr context;  // opened and probed, nothing read yet; null when refused
    struct stat status = {};     // of the file opened, for comparing it with the output
    bool canceled = false;       // the cancel flag stopped the opening
};

// Opens `path` (never a URL) and probes it. A missing or unreadable file, anything that is not
// a regular file (FIFO, folder, device), a failed probe and a cancel leave `context` null; the
// failure is logged. `control` (not null) is read by every later read and by FFmpeg's own
// waits, which then end with AVERROR_EXIT. The context owns the descriptor. Never throws but
// bad_alloc.
[[nodiscard]] input_file open_input_file(const std::string& path,
                                         const boost::shared_ptr<Controller::Impl>& control);

// Test seam: called before every read of a conversion input with the bytes read so far; a
// non-zero errno makes the read act as if read(2) had failed with it (EAGAIN: the data is not
// there yet, and the read waits). Empty by default; any thread may set it.
using input_read_fault = std::function<int(std::int64_t position)>;
void set_input_read_fault(input_read_fault fault);

}  // namespace media
}  // namespace vantel
