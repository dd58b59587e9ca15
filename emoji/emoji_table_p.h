// The built table, shared by the table and matcher sources.
#pragma once

#include "emoji_table.h"

namespace Emoji {

// Built on the first call (thread-safe); never moves afterwards.
[[nodiscard]] const std::vector<Entry>& builtEntries();

}  // namespace Emoji
