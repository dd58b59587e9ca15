// Log files of the SDK. They hold the user's file names, so they are created readable and
// writable by the user only (0600). They are opened for appending: two processes started
// within the same second pick the same name, and the second must not wipe the first's lines.
#pragma once

#include <fstream>
#include <string>

#include <boost/shared_ptr.hpp>

namespace vantel {

// Creates `path` with mode 0600 when it does not exist yet; an existing file keeps its mode.
// False when the file can neither be created nor opened (for example a missing folder).
bool CreatePrivateFile(const std::string& path);

// A stream appending to `path`, created as above. When the file cannot be opened the stream
// is returned in a failed state and silently drops what it is given. Never null.
[[nodiscard]] boost::shared_ptr<std::ofstream> OpenLogStream(const std::string& path);

}  // namespace vantel
