// Linked into every HTTP test under the thread sanitizer. boost.log frees records inside its
// uninstrumented library, so the sanitizer misses that hand-over between threads; reports
// with a frame there are exempted, races in our own code stay visible.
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
