# Compiler settings shared by every target.

set(SONVEX_SANITIZE "" CACHE STRING
    "Sanitizers to build with: empty, 'address,undefined' or 'thread'")

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

add_compile_options(-Wall -Wextra)

if(SONVEX_SANITIZE MATCHES "thread" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # A child forked by QProcess::startDetached has spun for ever in GCC 12's runtime, keeping the
  # application's window from ever showing.
  message(WARNING "ThreadSanitizer builds take clang: configure with CC=clang CXX=clang++")
endif()

if(SONVEX_SANITIZE)
  add_compile_options(-fsanitize=${SONVEX_SANITIZE} -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${SONVEX_SANITIZE})
endif()
