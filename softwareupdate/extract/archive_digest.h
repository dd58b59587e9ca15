#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vantel::archive {

// The SHA-256 of the file at `path` as 64 lower-case hex digits; nullopt when the file
// cannot be read to its end. Any thread; throws nothing but memory exhaustion.
[[nodiscard]] std::optional<std::string> file_sha256(const std::string &path);

enum class digest_check {
    matches,    // the file's SHA-256 is the expected one
    no_digest,  // nothing usable was expected: empty, or not 64 hex digits
    mismatch,   // the file is another file
    unreadable, // the file could not be read
    cancelled,  // the caller stopped the reading: nothing is known of the file
};

// Asked before each piece of the file is read (64 KiB), on the reading thread; true stops the
// reading, so that a stop never waits for a large archive to be read to its end.
using digest_cancel = std::function<bool()>;

// Compares the file's SHA-256 with `expected` (hex digits in either letter case, blanks
// around them ignored). Only `matches` means the archive may be unpacked: an update
// without a digest is not trusted. An empty `cancelled` never stops. Any thread; throws
// nothing but memory exhaustion and what `cancelled` throws.
[[nodiscard]] digest_check check_sha256(const std::string &path, const std::string &expected,
                                        const digest_cancel &cancelled = {});

} // namespace vantel::archive
