#pragma once

namespace Gui {

// The log channel of the GUI library's services.
struct GuiChannel
{
    static constexpr const char name[] = "app_Gui";
};

} // namespace Gui
