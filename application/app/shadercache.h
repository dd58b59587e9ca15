#pragma once

namespace AppUtils {

// Mesa keeps compiled shaders in a cache on disk whose index it maps from a file with holes:
// once the file system under it is full, at the start or any time later (a download, the
// conversion's own output), the next new shader (new glyphs, a video on screen) ends the
// process with SIGBUS in the render thread. Compiling anew costs nothing a user notices.

// Turns Mesa's shader cache off for this process unless the user set its switch (either of its
// names), whose value is then kept. Before any OpenGL context exists. Returns whether it was
// turned off here.
bool keepShaderCacheOff();

} // namespace AppUtils
