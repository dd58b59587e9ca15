#pragma once

#include <QByteArray>

class QDomDocument;

namespace Base {

// Limits for an XML document from outside. The DOM builds, copies, reads the text of and frees
// a tree by recursion, one call per level, so a deep document exhausts the stack before any
// element is looked at; its size is bounded because a tree takes some 60 times its text.
struct XmlBounds
{
    qsizetype maxBytes = 1024 * 1024;
    int maxDepth = 256;
};

// How the body's bytes become text: as its XML declaration says (UTF-8 without one), or always
// as UTF-8 whatever the declaration names.
enum class XmlEncoding { Declared, Utf8 };

enum class XmlLoad { Loaded, TooLarge, TooDeep, Malformed };

// Reads `body` into `document` (no namespace processing) when it is well-formed and within
// `bounds`; else leaves `document` empty and says why. The body is checked by a streaming pass
// that keeps no tree before the DOM is built, so a refused body costs linear time and constant
// stack. Any thread.
[[nodiscard]] XmlLoad loadBoundedXml(QDomDocument &document, const QByteArray &body,
                                     XmlEncoding encoding, const XmlBounds &bounds = {});

// Whether `body` is well-formed XML within `bounds`, judged by the same streaming pass; for
// readers that build their own tree. Any thread.
[[nodiscard]] XmlLoad checkXmlBounds(const QByteArray &body, XmlEncoding encoding,
                                     const XmlBounds &bounds = {});

} // namespace Base
