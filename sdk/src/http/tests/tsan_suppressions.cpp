// Linked into every HTTP test under the thread sanitizer. boost.log frees records inside its
// uninstrumented library, so the sanitizer misses that hand-over between threads; reports
// with a frame there are exempted, races in our own code stay visible.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
    return "race:libboost_log.so\n";
}
#endif
