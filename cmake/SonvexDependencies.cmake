# Every dependency comes from Debian 12 packages (scripts/install-deps.sh).

find_package(Threads REQUIRED)
find_package(Boost 1.81.0 EXACT CONFIG REQUIRED COMPONENTS
  log log_setup thread filesystem iostreams locale program_options regex system
  date_time chrono random timer url)
# Header-only asio/beast users need this once, not per target.
add_compile_definitions(BOOST_ALL_DYN_LINK BOOST_ASIO_NO_DEPRECATED
                        BOOST_BIND_GLOBAL_PLACEHOLDERS)

find_package(PkgConfig REQUIRED)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
  libavformat libavcodec libavutil libswresample libswscale)

find_package(nlohmann_json 3 REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)
# QML bundles are compiled at build time, not at every start of the application.
find_package(Qt5QuickCompiler REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/SonvexQuickCompiler.cmake)
