#pragma once

#include <QByteArray>

class QDomDocument;

namespace Base {

// Limits for an XML document from outside. The DOM builds, copies, reads the text of and frees
// a tree by recursion, one call per level, so a deep document exhausts the stack before any
// element is looked at; its size is bounded because a tree takes some 60 times its text.
// Qt's reader checks an element's attributes against each other, in time quadratic in their
// number, before it reports the element: they are counted before the reader sees them.
struct XmlBounds
{
    qsizetype maxBytes = 1024 * 1024;
    int maxDepth = 256;
    int maxAttributes = 256; // on any one element
};

// How the body's bytes become text: as its byte-order mark or XML declaration says (UTF-8
// without either), or always as UTF-8 whatever the declaration names.
enum class XmlEncoding { Declared, Utf8 };

// DocumentType: the document declares a document type (a DTD). No feed needs one, and Qt's
// reader expands the entities it declares with no limit on the total, so such a document is
// refused before the reader reads any of it.
enum class XmlLoad { Loaded, TooLarge, TooDeep, TooManyAttributes, DocumentType, Malformed };

// Reads `body` into `document` (no namespace processing) when it is well-formed and within
// `bounds`; else leaves `document` empty and says why. The body is checked by a streaming pass
// that keeps no tree before the DOM is built, so a refused body costs linear time and constant
// stack. Never throws but std::bad_alloc. Any thread.
[[nodiscard]] XmlLoad loadBoundedXml(QDomDocument &document, const QByteArray &body,
                                     XmlEncoding encoding, const XmlBounds &bounds = {});

// Whether `body` is well-formed XML within `bounds`, judged by the same streaming pass; for
// readers that build their own tree. A body this accepts declares no DTD, so that tree has
// no entity to expand. Any thread.
[[nodiscard]] XmlLoad checkXmlBounds(const QByteArray &body, XmlEncoding encoding,
                                     const XmlBounds &bounds = {});

} // namespace Base
