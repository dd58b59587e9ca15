#pragma once

#include "application/app/applicationinfo.h"

namespace QuillSonvex {

// The product's identity; version, organisation domain and tracking id come from the build.
[[nodiscard]] AppUtils::ApplicationInfo applicationInfo();

// Every request of the application names the product: "QuillSonvex/<version>".
[[nodiscard]] QString userAgent();

// The main window's view.
constexpr const char *MainViewUrl = "qrc:/qml/Main.qml";

} // namespace QuillSonvex
