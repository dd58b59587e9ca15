#include "base/boundedxml.h"

#include <QDomDocument>
#include <QString>
#include <QStringView>
#include <QTextCodec>
#include <QXmlStreamReader>

#include <memory>
#include <optional>
#include <utility>

namespace Base {

namespace {

constexpr int utf8Mib = 106;

// As Qt's reader tells them: UTF-16 and UTF-32 by a byte-order mark or by the zero bytes
// around the first "<"; other encodings keep ASCII where the declaration names them.
QTextCodec *declaredCodec(const QByteArray &body)
{
    if (QTextCodec *unicode = QTextCodec::codecForUtfText(body, nullptr))
        return unicode;
    static const struct
    {
        QByteArray start;
        int mib;
    } zeroPatterns[] = {{QByteArray("<\0\0\0", 4), 1019}, {QByteArray("\0\0\0<", 4), 1018},
                        {QByteArray("<\0", 2), 1014},     {QByteArray("\0<", 2), 1013}};
    for (const auto &pattern : zeroPatterns) {
        if (body.startsWith(pattern.start))
            return QTextCodec::codecForMib(pattern.mib);
    }
    const int declarationEnd = body.startsWith("<?xml") ? body.indexOf("?>") : -1;
    if (declarationEnd < 0)
        return QTextCodec::codecForMib(utf8Mib);
    QXmlStreamReader declaration(QString::fromLatin1(body.left(declarationEnd + 2)));
    declaration.readNext();
    const QString name = declaration.documentEncoding().toString();
    return name.isEmpty() ? QTextCodec::codecForMib(utf8Mib) : QTextCodec::codecForName(name.toLatin1());
}

// The one text that every pass reads, so that what is checked is what is built; none when
// the declared encoding is unknown.
std::optional<QString> decode(const QByteArray &body, XmlEncoding encoding)
{
    QString text;
    if (encoding == XmlEncoding::Utf8) {
        text = QString::fromUtf8(body);
    } else {
        QTextCodec *codec = declaredCodec(body);
        if (!codec)
            return std::nullopt;
        text = codec->toUnicode(body);
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// Only blanks, comments and processing instructions may come before a document type
// declaration, so the look ends at the first other markup, the root element at the latest.
bool declaresDocumentType(QStringView text)
{
    qsizetype at = 0;
    while (true) {
        while (at < text.size() && text[at].isSpace())
            ++at;
        const QStringView rest = text.mid(at);
        if (rest.startsWith(u"<!DOCTYPE"))
            return true;
        QStringView end;
        if (rest.startsWith(u"<?"))
            end = u"?>";
        else if (rest.startsWith(u"<!--"))
            end = u"-->";
        else
            return false;
        const qsizetype close = text.indexOf(end, at + 2);
        if (close < 0)
            return false;
        at = close + end.size();
    }
}

// Counts the "=" outside quotes of each tag; comments, CDATA sections and processing
// instructions are passed over whole, as the reader does. For a well-formed document that is
// the attribute count; the reader stops at the first attribute of any other it cannot read.
bool exceedsAttributes(QStringView text, int maxAttributes)
{
    const auto past = [text](qsizetype from, QStringView end) {
        const qsizetype at = text.indexOf(end, from);
        return at < 0 ? text.size() : at + end.size();
    };
    qsizetype at = 0;
    while ((at = text.indexOf(u'<', at)) >= 0) {
        const QStringView tag = text.mid(at);
        if (tag.startsWith(u"<!--")) {
            at = past(at + 4, u"-->");
        } else if (tag.startsWith(u"<![CDATA[")) {
            at = past(at + 9, u"]]>");
        } else if (tag.startsWith(u"<?")) {
            at = past(at + 2, u"?>");
        } else {
            int attributes = 0;
            QChar quote;
            for (++at; at < text.size(); ++at) {
                const QChar c = text[at];
                if (!quote.isNull()) {
                    if (c == quote)
                        quote = QChar();
                } else if (c == u'"' || c == u'\'') {
                    quote = c;
                } else if (c == u'=') {
                    if (++attributes > maxAttributes)
                        return true;
                } else if (c == u'>') {
                    break;
                }
            }
        }
    }
    return false;
}

// Names are taken as written, prefix included: feeds use prefixes they never declare.
std::unique_ptr<QXmlStreamReader> makeReader(const QString &text)
{
    auto reader = std::make_unique<QXmlStreamReader>(text);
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
        case QXmlStreamReader::DTD:
            return XmlLoad::DocumentType;
        default:
            break;
        }
    }
    return reader.hasError() ? XmlLoad::Malformed : XmlLoad::Loaded;
}

// `text` becomes the body's text, which every later pass reads.
XmlLoad checkText(const QByteArray &body, XmlEncoding encoding, const XmlBounds &bounds,
                  QString &text)
{
    if (body.size() > bounds.maxBytes)
        return XmlLoad::TooLarge;
    std::optional<QString> decoded = decode(body, encoding);
    if (!decoded)
        return XmlLoad::Malformed;
    text = std::move(*decoded);
    if (declaresDocumentType(text))
        return XmlLoad::DocumentType;
    if (exceedsAttributes(text, bounds.maxAttributes))
        return XmlLoad::TooManyAttributes;
    const std::unique_ptr<QXmlStreamReader> reader = makeReader(text);
    return scan(*reader, bounds.maxDepth);
}

} // namespace

XmlLoad checkXmlBounds(const QByteArray &body, XmlEncoding encoding, const XmlBounds &bounds)
{
    QString text;
    return checkText(body, encoding, bounds, text);
}

XmlLoad loadBoundedXml(QDomDocument &document, const QByteArray &body, XmlEncoding encoding,
                       const XmlBounds &bounds)
{
    document.clear();
    QString text;
    const XmlLoad checked = checkText(body, encoding, bounds, text);
    if (checked != XmlLoad::Loaded)
        return checked;
    // The same text builds the tree, so what was checked is what is built.
    const std::unique_ptr<QXmlStreamReader> reader = makeReader(text);
    if (!document.setContent(reader.get(), false)) {
        document.clear();
        return XmlLoad::Malformed;
    }
    return XmlLoad::Loaded;
}

} // namespace Base
