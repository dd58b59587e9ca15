# Runs one test program with a fresh HOME, XDG folders and TMPDIR, removed afterwards.
# Usage: cmake -P RunIsolated.cmake <program> [args...]
set(args)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE 3 ${last})
  list(APPEND args "${CMAKE_ARGV${i}}")
endforeach()
string(RANDOM LENGTH 12 tag)
set(root "/tmp/sonvex-test-${tag}")
foreach(d home config data runtime tmp)
  file(MAKE_DIRECTORY ${root}/${d})
endforeach()
file(CHMOD ${root}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(ENV{HOME} ${root}/home)
set(ENV{XDG_CONFIG_HOME} ${root}/config)
set(ENV{XDG_DATA_HOME} ${root}/data)
set(ENV{XDG_CACHE_HOME} ${root}/home/.cache)
set(ENV{XDG_RUNTIME_DIR} ${root}/runtime)
set(ENV{TMPDIR} ${root}/tmp)
# The single instance meets in the account's own folders whatever HOME says (the home by uid,
# /tmp): under this root instead, so that runs at once never take each other for the copy.
set(ENV{SONVEX_INSTANCE_SYSTEM_ROOT} ${root})
execute_process(COMMAND ${args} RESULT_VARIABLE rc)
# A copy of the application the test left behind is ended here and named, never left running
# after the suite (a sanitizer's runtime has left a forked copy spinning before its exec). One
# find reads every process's executable: a readlink per process took seconds on a loaded machine.
execute_process(COMMAND bash -c [=[
for exe in $(find /proc -mindepth 2 -maxdepth 2 -name exe -lname '*/quillsonvex' 2>/dev/null); do
  p=${exe%/exe}
  tr '\0' '\n' <"$p/environ" 2>/dev/null | grep -qxF "HOME=$1" || continue
  echo "left behind, ended: ${p#/proc/} $(tr '\0' ' ' <"$p/cmdline" 2>/dev/null)" >&2
  kill -9 "${p#/proc/}" 2>/dev/null || true
done]=] _ ${root}/home)
file(REMOVE_RECURSE ${root})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "test failed: ${rc}")
endif()
