#pragma once

namespace SoftwareUpdate {

// Log channel of the updater.
struct SoftwareUpdateChannel
{
    static constexpr const char name[] = "SoftwareUpdate";
};

} // namespace SoftwareUpdate
