#include "base/boundedxml.h"

#include <QDomDocument>
#include <QString>
#include <QXmlStreamReader>

#include <memory>

namespace Base {

namespace {

// Names are taken as written, prefix included: feeds use prefixes they never declare.
std::unique_ptr<QXmlStreamReader> makeReader(const QByteArray &body, XmlEncoding encoding)
{
    auto reader = encoding == XmlEncoding::Utf8
        ? std::make_unique<QXmlStreamReader>(QString::fromUtf8(body))
        : std::make_unique<QXmlStreamReader>(body);
    reader->setNamespaceProcessing(false);
    return reader;
}

// The reader keeps its open elements in a heap stack of its own, never in calls.
XmlLoad scan(QXmlStreamReader &reader, int maxDepth)
{
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > maxDepth)
                return XmlLoad::TooDeep;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return reader.hasError() ? XmlLoad::Malformed : XmlLoad::Loaded;
}

} // namespace

XmlLoad checkXmlBounds(const QByteArray &body, XmlEncoding encoding, const XmlBounds &bounds)
{
    if (body.size() > bounds.maxBytes)
        return XmlLoad::TooLarge;
    const std::unique_ptr<QXmlStreamReader> reader = makeReader(body, encoding);
    return scan(*reader, bounds.maxDepth);
}

XmlLoad loadBoundedXml(QDomDocument &document, const QByteArray &body, XmlEncoding encoding,
                       const XmlBounds &bounds)
{
    document.clear();
    const XmlLoad checked = checkXmlBounds(body, encoding, bounds);
    if (checked != XmlLoad::Loaded)
        return checked;
    // The same reader builds the tree, so what was checked is what is built.
    const std::unique_ptr<QXmlStreamReader> reader = makeReader(body, encoding);
    if (!document.setContent(reader.get(), false)) {
        document.clear();
        return XmlLoad::Malformed;
    }
    return XmlLoad::Loaded;
}

} // namespace Base
