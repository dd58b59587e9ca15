#pragma once

namespace ViewModel {

// Log channel of the view models and the preview player.
struct ApplicationChannel
{
    static constexpr const char name[] = "app";
};

} // namespace ViewModel
