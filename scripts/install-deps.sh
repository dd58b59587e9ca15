#!/usr/bin/env bash
# Installs every build and test dependency from Debian 12's packages.
# Idempotent: asks apt only for what is missing, and refreshes the lists only then.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
  # Boost 1.81 by component (the -all package drags in MPI; 1.74 and 1.81 -dev conflict)
  libboost1.81-dev libboost-log1.81-dev libboost-thread1.81-dev libboost-filesystem1.81-dev
  libboost-iostreams1.81-dev libboost-locale1.81-dev libboost-program-options1.81-dev
  libboost-regex1.81-dev libboost-system1.81-dev libboost-date-time1.81-dev
  libboost-chrono1.81-dev libboost-random1.81-dev libboost-timer1.81-dev libboost-url1.81-dev
  # libraries
  libssl-dev zlib1g-dev libminizip-dev libisal-dev libarchive-dev liblzma-dev nlohmann-json3-dev
  libjpeg62-turbo-dev libpng-dev
  libavcodec-dev libavformat-dev libavutil-dev libswresample-dev libswscale-dev
  portaudio19-dev unicode-data
  # build-time drawing of the application's images and sound
  librsvg2-bin imagemagick sox
  # tools used by tests and benchmarks
  ffmpeg time libarchive-tools zip 7zip p7zip-full python3 python3-py7zr python3-zstandard
  libjpeg-turbo-progs
  # the installer's tests: an installation on exFAT (no hard links, owners or exchange), through
  # FUSE on a loop device
  exfat-fuse exfatprogs
  # the window manager the application runs of the feed benchmarks start
  openbox
  # the HTTP client benchmark's yardstick
  curl
  # local test peers of the HTTP client (started from test-owned configs, never as services)
  nginx-light tinyproxy dante-server microsocks
  libgtest-dev libgmock-dev libbenchmark-dev
  # Qt 5.15
  qtbase5-dev qtdeclarative5-dev qtdeclarative5-dev-tools qtmultimedia5-dev qttools5-dev-tools
  qml-module-qtqml qml-module-qtquick2 qml-module-qtquick-window2 qml-module-qtquick-layouts
  qml-module-qtquick-controls qml-module-qtquick-controls2 qml-module-qtquick-templates2
  qml-module-qtgraphicaleffects qml-module-qttest xvfb xauth xdotool libx11-dev
  # the date pickers of the generic controls and of the control kit
  qml-module-qt-labs-calendar
  # the application benchmark's yardstick: a bare window in the toolkit's own loader
  qmlscene
  # the controls gallery draws its shader effects with Mesa under Xvfb
  libgl1-mesa-dri
  # the image plugins a desktop commonly has: banners must refuse what they read (SVG, and the
  # formats of qt5-image-formats-plugins) as the user's machine would offer them
  libqt5svg5 qt5-image-formats-plugins
  # colour emoji, the costliest glyphs a feed can bring: the release notes' test counts them
  fonts-noto-color-emoji
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo=
if [[ $(id -u) -ne 0 ]]; then sudo=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
