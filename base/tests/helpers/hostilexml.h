// Documents that once cost a reader of feeds minutes of time and gigabytes of memory, for the
// tests of every feed kind. Header only.
#pragma once

#include <QByteArray>

namespace XmlTesting {

// A document type declaring the entity "&b;", which expands to 4,000 letters through nested
// entities: just under Qt's limit for one entity, so only the number of references bounds
// the total. Put before the root element.
inline QByteArray entityBombDtd()
{
    return "<!DOCTYPE feed [\n<!ENTITY e0 \"xxxxxxxxxx\">\n<!ENTITY e1 \""
           + QByteArray("&e0;").repeated(10) + "\">\n<!ENTITY e2 \"" + QByteArray("&e1;").repeated(10)
           + "\">\n<!ENTITY b \"" + QByteArray("&e2;").repeated(4) + "\">\n]>\n";
}

// `count` references to "&b;", three bytes each: 250,000 of them (750 KB) expand to a
// thousand million characters.
inline QByteArray entityReferences(int count = 250000)
{
    return QByteArray("&b;").repeated(count);
}

// A harmless document type: "&b;" expands to "word".
inline QByteArray plainDtd()
{
    return "<!DOCTYPE feed [<!ENTITY b \"word\">]>\n";
}

// `count` attributes a0="" a1="" ..., each preceded by a blank, for a start tag.
inline QByteArray attributeFlood(int count)
{
    QByteArray attributes;
    attributes.reserve(count * 10);
    for (int i = 0; i < count; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"\"";
    return attributes;
}

} // namespace XmlTesting
