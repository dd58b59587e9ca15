# Test helpers: one executable per test source, discovered by CTest.
set(SONVEX_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

find_package(GTest REQUIRED)
include(GoogleTest)

set(SONVEX_TEST_DATA_DIR ${CMAKE_BINARY_DIR}/testdata)

# ThreadSanitizer (read only by TSan builds): each family of tests reads one exemption file,
# joined here from base/tests, since TSan reads only one. Qt hands data between threads under
# locks in its uninstrumented libraries, which the checker does not see.
# - The Qt-side tests and the whole application: tsan.supp and tsan-qtlibs.supp, which leaves
#   the calls that Qt's libraries and GLib make into the checker unjudged; every call our own
#   code makes (new, delete, memcpy, locks ...) is judged. Not ignore_noninstrumented_modules: on
#   Linux the checker counts no module as instrumented, so it judged no such call at all.
# - The sound tests: tsan.supp alone (PortAudio's threads and Qt's calls judged too), or, for one
#   that meets Qt Core handing data between threads, with tsan-qtcore.supp.
function(sonvex_tsan_options out name)
  set(text "")
  set(parts "")
  foreach(part IN LISTS ARGN)
    file(READ ${CMAKE_SOURCE_DIR}/base/tests/${part} part_text)
    string(APPEND text "${part_text}\n")
    list(APPEND parts ${CMAKE_SOURCE_DIR}/base/tests/${part})
  endforeach()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/${name} CONTENT "${text}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${parts})
  set(${out} "TSAN_OPTIONS=suppressions=${CMAKE_BINARY_DIR}/${name}" PARENT_SCOPE)
endfunction()
sonvex_tsan_options(SONVEX_TSAN_OPTIONS tsan-qtside.supp tsan.supp tsan-qtlibs.supp)
sonvex_tsan_options(SONVEX_TSAN_AUDIO_OPTIONS tsan-sound.supp tsan.supp)
sonvex_tsan_options(SONVEX_TSAN_AUDIO_QTCORE_OPTIONS tsan-qtcore.supp tsan.supp tsan-qtcore.supp)

# Leak checking: LSan matches an exemption against the stack taken at the allocation, by frame
# pointers unless told otherwise; that walk stops at the first frame of a system library built
# without them. Slow unwinding sees whole stacks but makes every allocation several times slower
# (tests with 10 s waits timed out on a loaded machine), so only the tests whose exemptions match
# frames past such a library take it: Qt Quick's pixmap cache, reached through Qt's frames, and
# Mesa's state.
set(SONVEX_LSAN_WHOLE_STACKS "fast_unwind_on_malloc=0")

# The running application under Xvfb, for leak checking: its exemptions match whole stacks.
# Mesa's llvmpipe registers its JIT code's unwind tables from inside the unwinder's lock, and a
# slow-unwinding malloc there waits on that same lock for ever; the software rasterizer without
# JIT keeps the GL path and leaves the unwinder alone.
set(SONVEX_APP_LSAN_OPTIONS
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/application/app/tests/lsan.supp:${SONVEX_LSAN_WHOLE_STACKS}")
if(SONVEX_SANITIZE MATCHES "address")
  list(APPEND SONVEX_APP_LSAN_OPTIONS "GALLIUM_DRIVER=softpipe")
endif()

# sonvex_xvfb_run(<out> <screen>): the command line prefix that runs a test under its own Xvfb
# with one screen of <screen> (WxHxD). The server must not reset when its last client leaves:
# a program started at that moment (a second copy of the application right after the first
# quit) cannot connect to the display.
find_program(SONVEX_XVFB_RUN xvfb-run)
function(sonvex_xvfb_run out screen)
  set(${out} ${SONVEX_XVFB_RUN} -a -s "-screen 0 ${screen} -noreset" PARENT_SCOPE)
endfunction()

# The whole application run under Xvfb by a script: its time-out, in seconds, for a run of
# `seconds` in a plain build on a quiet machine. A loaded one (the whole suite at twice the
# cores' jobs, builds beside it) stretches every start and step about threefold (app_quit: 144 s
# quiet, 580 s at load 90), and a sanitizer several times again (the update chain: 280 s alone
# under ThreadSanitizer on a loaded machine, past 400 s beside five other tests).
function(sonvex_app_run_timeout out seconds)
  math(EXPR seconds "${seconds} * 3")
  if(SONVEX_SANITIZE)
    math(EXPR seconds "${seconds} * 3")
  endif()
  set(${out} ${seconds} PARENT_SCOPE)
endfunction()

# sonvex_bound_test(<test> <seconds>): gives a test its bound, for a run of `seconds` in a plain
# build on a quiet machine, scaled as the application runs'.
function(sonvex_bound_test test seconds)
  sonvex_app_run_timeout(timeout ${seconds})
  set_tests_properties(${test} PROPERTIES TIMEOUT ${timeout})
endfunction()

# sonvex_bound_qt_test(<test> <seconds>): gives a test that runs a Qt Test program its bound, for
# a run of `seconds` in a plain build on a quiet machine, scaled as the application runs'.
# Qt Test's watchdog ends a program whose function outlives QTEST_FUNCTION_TIMEOUT, but it waits
# for a function's end with a timed wait and can sleep through one function's end and the next
# one's start on a loaded machine: it then keeps the old deadline, so one deadline can span many
# functions and end a healthy program. The watchdog is therefore set just under CTest's bound for
# the whole program: it can fire only where CTest would end the program anyway, and fires first,
# naming the function that hangs and ending the program itself (CTest ends only the wrapper).
function(sonvex_bound_qt_test test seconds)
  sonvex_app_run_timeout(timeout ${seconds})
  # The program starts after its wrapper (and Xvfb): a tenth of the bound, at least 30 s.
  math(EXPR margin "${timeout} / 10")
  if(margin LESS 30)
    set(margin 30)
  endif()
  math(EXPR watchdog_ms "(${timeout} - ${margin}) * 1000")
  get_test_property(${test} ENVIRONMENT environment)
  if(NOT environment)
    set(environment "")
  endif()
  list(FILTER environment EXCLUDE REGEX "^QTEST_FUNCTION_TIMEOUT=")
  list(APPEND environment "QTEST_FUNCTION_TIMEOUT=${watchdog_ms}")
  set_tests_properties(${test} PROPERTIES TIMEOUT ${timeout} ENVIRONMENT "${environment}")
endfunction()

# The bound of a Qt Test program that names none: all but a few of them take a minute at most.
set(SONVEX_QT_TEST_SECONDS 300)

# One GoogleTest case: the longest, the ZIP extractions of 65,535 entries and more, take three
# minutes beside other work.
sonvex_app_run_timeout(SONVEX_GTEST_TIMEOUT 600)

# What each test helper gives its tests, written as JSON lines once the whole tree is configured,
# for the suite's own check (cmake/tests): a GoogleTest case is known by its program, since CTest
# names the cases only when it lists them; any other test by its name.
function(sonvex_json_strings out)
  set(items "")
  foreach(item IN LISTS ARGN)
    string(REPLACE "\\" "\\\\" item "${item}")
    string(REPLACE "\"" "\\\"" item "${item}")
    list(APPEND items "\"${item}\"")
  endforeach()
  list(JOIN items ", " items)
  set(${out} "[${items}]" PARENT_SCOPE)
endfunction()

# sonvex_record_test_properties(program|test <key> ENVIRONMENT <...> FIXTURES <...> LABELS <...>)
function(sonvex_record_test_properties kind key)
  cmake_parse_arguments(ARG "" "" "ENVIRONMENT;FIXTURES;LABELS" ${ARGN})
  sonvex_json_strings(environment ${ARG_ENVIRONMENT})
  sonvex_json_strings(fixtures ${ARG_FIXTURES})
  sonvex_json_strings(labels ${ARG_LABELS})
  set_property(GLOBAL APPEND_STRING PROPERTY SONVEX_TEST_PROPERTIES
    "{\"${kind}\": \"${key}\", \"environment\": ${environment}, \"fixtures\": ${fixtures}, \"labels\": ${labels}}\n")
endfunction()

function(sonvex_write_test_properties)
  get_property(records GLOBAL PROPERTY SONVEX_TEST_PROPERTIES)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/test-properties.jsonl CONTENT "${records}")
endfunction()
cmake_language(DEFER CALL sonvex_write_test_properties)

# sonvex_add_gtests(<prefix> LIBS <libs...> [SOURCES <extra sources...>] [FIXTURES <names...>])
# Every *_test.cpp beside the caller becomes <prefix>_<name>, and each of its cases a test.
function(sonvex_add_gtests prefix)
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES;FIXTURES;LABELS" ${ARGN})
  set(environment ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1)
  set(labels ${prefix} ${ARG_LABELS})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(src IN LISTS tests)
    get_filename_component(name ${src} NAME_WE)
    set(target ${prefix}_${name})
    add_executable(${target} ${src} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${target} PRIVATE
      SONVEX_TEST_DATA_DIR="${SONVEX_TEST_DATA_DIR}"
      SONVEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      TEST_LIST ${target}_TESTS)
    # gtest_discover_tests' PROPERTIES joins every value into one list, so a value that is a
    # list itself (or empty) shifts the names and values after it: the cases are given their
    # properties here instead, by a file CTest reads after the one that adds them.
    set(properties ${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake)
    file(CONFIGURE OUTPUT ${properties} CONTENT [==[
if(@target@_TESTS)
  set_tests_properties(${@target@_TESTS} PROPERTIES
    TIMEOUT @SONVEX_GTEST_TIMEOUT@
    LABELS [=[@labels@]=]
    FIXTURES_REQUIRED [=[@ARG_FIXTURES@]=]
    ENVIRONMENT [=[@environment@]=])
endif()
]==] @ONLY)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties})
    sonvex_record_test_properties(program $<TARGET_FILE:${target}>
      ENVIRONMENT ${environment} FIXTURES ${ARG_FIXTURES} LABELS ${labels})
  endforeach()
endfunction()

# sonvex_add_qttests(<prefix> LIBS <libs...> [SOURCES <extra sources...>] [FIXTURES <names...>]
#                    [RESOURCE_LOCK <names...>])
# Every tst_*.cpp beside the caller becomes one Qt Test executable and one CTest test,
# run offscreen with its own HOME, XDG folders and TMPDIR so no test sees the user's files.
function(sonvex_add_qttests prefix)
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES;FIXTURES;LABELS;ENVIRONMENT;RESOURCE_LOCK" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  foreach(src IN LISTS tests)
    get_filename_component(name ${src} NAME_WE)
    set(target ${prefix}_${name})
    add_executable(${target} ${src} ${ARG_SOURCES})
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} Qt5::Test)
    target_compile_definitions(${target} PRIVATE
      SONVEX_TEST_DATA_DIR="${SONVEX_TEST_DATA_DIR}"
      SONVEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    add_test(NAME ${target}
             COMMAND ${CMAKE_COMMAND} -P ${SONVEX_CMAKE_DIR}/RunIsolated.cmake $<TARGET_FILE:${target}>)
    set(environment QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 ${SONVEX_TSAN_OPTIONS}
                    ${ARG_ENVIRONMENT})
    set_tests_properties(${target} PROPERTIES
      LABELS "${prefix};${ARG_LABELS}"
      FIXTURES_REQUIRED "${ARG_FIXTURES}"
      RESOURCE_LOCK "${ARG_RESOURCE_LOCK}"
      ENVIRONMENT "${environment}")
    sonvex_bound_qt_test(${target} ${SONVEX_QT_TEST_SECONDS})
    sonvex_record_test_properties(test ${target}
      ENVIRONMENT ${environment} FIXTURES ${ARG_FIXTURES} LABELS ${prefix} ${ARG_LABELS})
  endforeach()
endfunction()
