/*
 * Compares Patch offers field by field through one tuple of references, so == and != always agree.
 */
#include "softwareupdate/patch.h"

#include <tuple>

namespace SoftwareUpdate {

namespace {

auto fields(const Patch &p)
{
    // A field added to Patch but not listed here is ignored, so offers differing only in it
    // compare equal.
    return std::tie(p.title, p.releaseNotes, p.pubDate, p.version, p.manual, p.link, p.archiveUrl,
                    p.archiveKind, p.md5, p.minimumSystemVersion, p.sha256);
}

} // namespace

bool operator==(const Patch &a, const Patch &b)
{
    return fields(a) == fields(b);
}

bool operator!=(const Patch &a, const Patch &b)
{
    return !(a == b);
}

} // namespace SoftwareUpdate
