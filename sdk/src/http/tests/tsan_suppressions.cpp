// Linked into every HTTP test: the thread sanitizer's exemption for boost.log's own frees.
#include "../../tests/tsan_boost_log.h"
