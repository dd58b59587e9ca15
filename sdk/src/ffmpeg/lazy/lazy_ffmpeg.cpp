#include "ffmpeg/lazy/lazy_ffmpeg.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

// The tables the generated entry points use.
extern "C" {
extern void* vantel_ff_table[];
extern const std::uint64_t vantel_ff_count;
extern const std::uint64_t vantel_ff_library_count;
extern const unsigned char vantel_ff_owners[];
extern const char* const vantel_ff_sonames[];
extern const char* const vantel_ff_names[];
__attribute__((visibility("hidden"))) void* vantel_ff_bind(std::uint64_t index);
}

namespace vantel {
namespace ffmpeg_loader {
namespace {

std::once_flag once;
std::atomic<bool> done{false};
// Entries whose library lacked them; set once, read after the once flag.
std::unique_ptr<bool[]> missing;

[[noreturn]] void fail(const char* what, const char* name) {
    std::fprintf(stderr, "FFmpeg: %s %s: %s\n", what, name, dlerror());
    std::abort();
}

void bind_all() {
    std::unique_ptr<void*[]> handles(new void*[vantel_ff_library_count]);
    for (std::uint64_t i = 0; i < vantel_ff_library_count; ++i) {
        // Kept loaded for the life of the process, as a linked library would be.
        handles[i] = dlopen(vantel_ff_sonames[i], RTLD_NOW | RTLD_LOCAL);
        if (!handles[i])
            fail("cannot load", vantel_ff_sonames[i]);
    }
    missing.reset(new bool[vantel_ff_count]());
    for (std::uint64_t i = 0; i < vantel_ff_count; ++i) {
        void* address = dlsym(handles[vantel_ff_owners[i]], vantel_ff_names[i]);
        if (!address) {
            // Left on its stub: only a call to it ends the process.
            missing[i] = true;
            continue;
        }
        __atomic_store_n(&vantel_ff_table[i], address, __ATOMIC_RELEASE);
    }
    done.store(true, std::memory_order_release);
}

}  // namespace

bool loaded() { return done.load(std::memory_order_acquire); }

void load() { std::call_once(once, bind_all); }

}  // namespace ffmpeg_loader
}  // namespace vantel

void* vantel_ff_bind(std::uint64_t index) {
    vantel::ffmpeg_loader::load();
    if (vantel::ffmpeg_loader::missing[index]) {
        std::fprintf(stderr, "FFmpeg: %s is missing from %s\n", vantel_ff_names[index],
                     vantel_ff_sonames[vantel_ff_owners[index]]);
        std::abort();
    }
    return __atomic_load_n(&vantel_ff_table[index], __ATOMIC_ACQUIRE);
}
