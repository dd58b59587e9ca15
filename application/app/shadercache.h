#pragma once

#include <QStringList>

#include <cstdint>

namespace AppUtils {

// Mesa keeps compiled shaders in a cache on disk whose index it maps from a file with holes:
// on a full file system (a tmpfs home, say) the first key written there ends the process
// with SIGBUS before any window shows.

// Where Mesa may put its shader cache: the folder the user named, else every folder a Mesa
// version picks from the environment and the account.
[[nodiscard]] QStringList shaderCacheFolders();

// Turns Mesa's shader cache off for this process when the file system under its folder has
// under any of those folders has less than `minimumRoom` bytes free, unless the user set the switch. Before any OpenGL
// context exists. Returns whether it was turned off here.
bool keepShaderCacheOffAFullDisk(std::uint64_t minimumRoom = 32ULL << 20);

} // namespace AppUtils
