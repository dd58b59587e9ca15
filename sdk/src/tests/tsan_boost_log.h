// Include once in a test executable that runs boost.log asynchronous sinks under the thread
// sanitizer. Records are reference-counted, and the logging thread drops its reference inside
// the uninstrumented boost.log library, so the sanitizer misses that hand-over: whichever
// thread frees the record (the logging thread or a sink's feeding thread) seems to race with
// the other's earlier reads. Reports with a frame in that library (where records are freed)
// are exempted; races between our own formatting and logging code stay visible.
#pragma once

// GCC names the checker with a macro, clang with a feature.
#if defined(__SANITIZE_THREAD__)
#define SONVEX_TSAN_SUPPRESSIONS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SONVEX_TSAN_SUPPRESSIONS 1
#endif
#endif
#ifdef SONVEX_TSAN_SUPPRESSIONS
extern "C" const char* __tsan_default_suppressions() {
    return "race:libboost_log.so\n";
}
#endif
