// FFmpeg loaded on first use: an executable that links this library instead of FFmpeg's
// own starts without loading them (and the hundred libraries they pull in); the first call
// of any FFmpeg function loads them all and binds every entry point at once.
#pragma once

namespace vantel {
namespace ffmpeg_loader {

// Whether FFmpeg's libraries are loaded yet.
[[nodiscard]] bool loaded();

// Loads and binds them now, if not done yet; any thread may call it, and calls made
// meanwhile from other threads wait for it. A missing library ends the process with a
// message, as the system's loader would have done at start.
void load();

}  // namespace ffmpeg_loader
}  // namespace vantel
