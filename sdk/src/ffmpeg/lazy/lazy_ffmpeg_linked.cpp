// Where FFmpeg is linked the usual way, it is loaded with the executable.
#include "ffmpeg/lazy/lazy_ffmpeg.h"

namespace vantel {
namespace ffmpeg_loader {

bool loaded() { return true; }

void load() {}

}  // namespace ffmpeg_loader
}  // namespace vantel
