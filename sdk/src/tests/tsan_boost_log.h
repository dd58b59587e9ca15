// Include once in a test executable that runs boost.log asynchronous sinks under the thread
// sanitizer. Records are reference-counted, and the last reference is dropped inside the
// uninstrumented boost.log library (attribute_value_set's destructor), so the sanitizer misses
// that hand-over: whichever thread frees the record's values seems to race with the other's
// earlier reads. Exempted: the library's own calls into the C library (the free), and reports
// with the destructor of an attribute set or attribute value set on a stack (the values'
// destructors, inline in our code, run from there). A race in our own formatter or sink that
// the library calls is still reported (sdk_tsan_reports_boost_log_*), as is one between our
// code and a value destroyed anywhere else.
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
    return "called_from_lib:libboost_log.so\n"
           "race:boost::log::v2_mt_posix::attribute_*set::~attribute_*set\n";
}
#endif
