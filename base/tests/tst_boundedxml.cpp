/*
 * Feeds byte bodies to Base::checkXmlBounds with an encoding mode and compares the XmlLoad it
 * returns. The rows cover document types, which give DocumentType even when harmless, attribute
 * counts, nesting depth, size and declared encodings. inUtf16 lets a row be written as a UTF-8
 * literal and still hand UTF-16LE bytes to the check.
 */
#include "base/boundedxml.h"

#include "helpers/hostilexml.h"

#include <QTextCodec>
#include <QtTest>

using Base::XmlEncoding;
using Base::XmlLoad;

// Needed so the enums can be table columns and QFETCH can read them.
Q_DECLARE_METATYPE(Base::XmlEncoding)
Q_DECLARE_METATYPE(Base::XmlLoad)

namespace {

QByteArray inUtf16(const QByteArray &text)
{
    // The literal is decoded as UTF-8 and encoded again, so non-ASCII text ends up as UTF-16 code
    // units.
    return QTextCodec::codecForName("UTF-16LE")->fromUnicode(QString::fromUtf8(text));
}

} // namespace

class TestBoundedXml : public QObject
{
    Q_OBJECT

private slots:
    void check_data();
    void check();
};

void TestBoundedXml::check_data()
{
    using XmlTesting::attributeFlood;
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<XmlEncoding>("encoding");
    QTest::addColumn<XmlLoad>("expected");
    const XmlEncoding utf8 = XmlEncoding::Utf8;
    const XmlEncoding declared = XmlEncoding::Declared;
    const QByteArray entityBomb =
        XmlTesting::entityBombDtd() + "<r>" + XmlTesting::entityReferences() + "</r>";

    QTest::newRow("plain") << QByteArray("<r><a b=\"1\">t</a></r>") << utf8 << XmlLoad::Loaded;
    QTest::newRow("entity bomb") << entityBomb << utf8 << XmlLoad::DocumentType;
    QTest::newRow("entity bomb, declared encoding") << entityBomb << declared << XmlLoad::DocumentType;
    // Two bytes a character: fewer references keep it within the size bound.
    QTest::newRow("entity bomb in UTF-16")
        << inUtf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + XmlTesting::entityBombDtd() + "<r>"
                   + XmlTesting::entityReferences(150000) + "</r>")
        << declared << XmlLoad::DocumentType;
    // Even a document type with nothing harmful in it gives DocumentType.
    QTest::newRow("harmless document type")
        << QByteArray(XmlTesting::plainDtd() + "<r>&b;</r>") << utf8 << XmlLoad::DocumentType;
    QTest::newRow("document type after declaration, comment and instruction")
        << QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- c --><?pi x?>\n<!DOCTYPE r><r/>")
        << declared << XmlLoad::DocumentType;
    // Attribute declarations alone once took time quadratic in their number.
    QTest::newRow("attribute list declarations")
        << QByteArray("<!DOCTYPE r [<!ATTLIST r" + attributeFlood(20000).replace("=\"\"", " CDATA \"\"")
                      + ">]><r/>")
        << utf8 << XmlLoad::DocumentType;
    // DOCTYPE text inside CDATA is character data, not a declaration, so the document loads.
    QTest::newRow("document type text inside CDATA")
        << QByteArray("<r><![CDATA[<!DOCTYPE html><p a=b>]]></r>") << utf8 << XmlLoad::Loaded;
    // A DOCTYPE after the root gives Malformed, not DocumentType.
    QTest::newRow("document type after the root") << QByteArray("<r/><!DOCTYPE r>") << utf8
                                                  << XmlLoad::Malformed;

    // 256 attributes load and 257 do not; the 257 sit on a nested element, so elements below the
    // root are counted too.
    QTest::newRow("attributes at the bound")
        << QByteArray("<r" + attributeFlood(256) + "/>") << utf8 << XmlLoad::Loaded;
    QTest::newRow("attributes past the bound")
        << QByteArray("<r><a" + attributeFlood(257) + "/></r>") << utf8 << XmlLoad::TooManyAttributes;
    QTest::newRow("100,000 attributes")
        << QByteArray("<r" + attributeFlood(100000) + "/>") << declared << XmlLoad::TooManyAttributes;
    // 300 equals signs in each place that holds no attribute, more than 256, still load.
    QTest::newRow("equals signs in values, text, comments and CDATA")
        << QByteArray("<r a='" + QByteArray(300, '=') + "' b=\">" + QByteArray(300, '=') + "\">"
                      + QByteArray(300, '=') + "<!--" + QByteArray(300, '=') + "--><![CDATA["
                      + QByteArray(300, '=') + "]]><?p " + QByteArray(300, '=') + "?></r>")
        << utf8 << XmlLoad::Loaded;

    // 257 elements nested one in another give TooDeep.
    QTest::newRow("too deep") << QByteArray("<n>").repeated(257) + QByteArray("</n>").repeated(257)
                              << utf8 << XmlLoad::TooDeep;
    // Over 1 MiB of text in one element gives TooLarge.
    QTest::newRow("too large") << QByteArray("<r>" + QByteArray(1024 * 1024, 'x') + "</r>") << utf8
                               << XmlLoad::TooLarge;
    // An unclosed root is Malformed.
    QTest::newRow("not XML") << QByteArray("<r>") << utf8 << XmlLoad::Malformed;
    QTest::newRow("declared Latin-1")
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xE9</r>") << declared
        << XmlLoad::Loaded;
    QTest::newRow("UTF-16 document")
        << inUtf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>\xC3\xA9</r>") << declared
        << XmlLoad::Loaded;
    // An encoding the check does not know gives Malformed.
    QTest::newRow("unknown encoding")
        << QByteArray("<?xml version=\"1.0\" encoding=\"no-such-code\"?><r/>") << declared
        << XmlLoad::Malformed;
}

void TestBoundedXml::check()
{
    QFETCH(QByteArray, body);
    QFETCH(XmlEncoding, encoding);
    QFETCH(XmlLoad, expected);
    QCOMPARE(Base::checkXmlBounds(body, encoding), expected);
}

QTEST_GUILESS_MAIN(TestBoundedXml)
#include "tst_boundedxml.moc"
