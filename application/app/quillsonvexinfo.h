#pragma once

#include "application/app/applicationinfo.h"

namespace QuillSonvex {

// The product's identity; version, organisation domain and tracking id come from the build.
[[nodiscard]] AppUtils::ApplicationInfo applicationInfo();

// The User-Agent of every request: the fixed browser string the maker's servers and the
// update feed expect.
[[nodiscard]] QString userAgent();

// The main window's view.
constexpr const char *MainViewUrl = "qrc:/qml/Main.qml";

} // namespace QuillSonvex
