#pragma once

#include <QUrl>

class QString;

namespace Base {

// The one rule for an address that came from the network (a feed, an advertisement, a
// message, a release note) before it is opened in the browser or fetched: an absolute http
// or https address with a host and without user info, whose text holds no blank, control or
// format character and no backslash (browsers and QUrl read a backslash differently). The
// text is parsed strictly: one that needs repair (a quote or a bracket left unescaped, a
// broken escape) is refused, not repaired into an address nobody wrote. Addresses the user
// gives, such as a feed named on the command line, are not judged by it.
// An address longer than 4,096 characters, or whose host is longer than DNS allows (253
// characters, labels of 63), is refused before Qt parses it, so that one call costs little
// whatever the text; so is one whose encoded form is longer than 4,096, so that what this
// rule accepts it accepts again once written out.
// Returns the parsed address, or an empty QUrl when refused. Any thread.
[[nodiscard]] QUrl webAddressFromNetwork(const QString &text);

} // namespace Base
