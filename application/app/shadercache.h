#pragma once

namespace AppUtils {

// Mesa keeps compiled shaders in a cache on disk whose index (`mesa_shader_cache/index` in its
// folder) it maps after growing it as a file with holes: once the file system under it is
// full, at the start or any time later (a download, the conversion's own output), the first
// write to a page without a block ends the process with SIGBUS in the render thread. The
// cache's entry files meet a full disk without harm. With the index's blocks allocated
// beforehand, no write to it needs room.

// What prepareShaderCache did.
enum class ShaderCache {
    // The user set Mesa's switch (either of its names): it stays as it is (where it leaves the
    // cache on, the index is allocated as for On, where it can be).
    UsersChoice,
    // The cache is on, its index allocated whole.
    On,
    // Its index could not be allocated (no room, a read-only folder, another account's file),
    // or Mesa keeps the cache in one file of its own: the cache is off for this run only.
    OffForThisRun,
};

// Allocates the index of Mesa's shader cache whole in the folder Mesa uses
// (MESA_SHADER_CACHE_DIR, else XDG_CACHE_HOME, else the account's home's .cache), making it
// where it is missing and filling its holes where it exists; where it cannot, turns the cache
// off for this run (the programs it starts do not inherit that). Never changes a switch the
// user set. Before any OpenGL context exists and before other threads start (main).
ShaderCache prepareShaderCache();

} // namespace AppUtils
