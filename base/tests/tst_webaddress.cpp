#include "base/webaddress.h"

#include <QStringList>
#include <QtTest>

class TestWebAddress : public QObject
{
    Q_OBJECT

private slots:
    void rule_data();
    void rule();
};

void TestWebAddress::rule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("opens");

    QTest::newRow("http") << "http://example.org/" << true;
    QTest::newRow("https with port, path, query and fragment")
        << "https://example.org:8443/a/b?c=1&d=%20#e" << true;
    QTest::newRow("scheme in capitals") << "HTTPS://example.org/" << true;
    QTest::newRow("host in another script") << QString::fromUtf8("https://bücher.example/") << true;
    QTest::newRow("address of a loopback host") << "http://127.0.0.1:9/x" << true;

    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("javascript with slashes") << "javascript://example.org/%0Aalert(1)" << false;
    QTest::newRow("data") << "data:text/html,<b>x</b>" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("file with host") << "file://example.org/share" << false;
    QTest::newRow("ftp") << "ftp://example.org/" << false;
    QTest::newRow("mailto") << "mailto:a@example.org" << false;
    QTest::newRow("scheme of an application") << "sonvex://open" << false;
    QTest::newRow("relative") << "/path/page" << false;
    QTest::newRow("scheme-relative") << "//example.org/page" << false;
    QTest::newRow("empty") << "" << false;

    QTest::newRow("user and password") << "https://user:secret@example.org/" << false;
    QTest::newRow("user") << "http://trusted.example@evil.example/" << false;
    QTest::newRow("empty user info") << "http://@example.org/" << false;

    QTest::newRow("line feed") << "https://example.org/\nx" << false;
    QTest::newRow("carriage return") << "https://example.org/\rSet-Cookie:x" << false;
    QTest::newRow("NUL") << QStringLiteral("https://example.org/") + QChar(0) << false;
    QTest::newRow("tab") << "https://exa\tmple.org/" << false;
    QTest::newRow("DEL") << "https://example.org/\x7f" << false;
    QTest::newRow("space inside") << "https://example.org/a b" << false;
    QTest::newRow("leading space") << " https://example.org/" << false;
    QTest::newRow("trailing space") << "https://example.org/ " << false;
    QTest::newRow("no-break space") << QString::fromUtf8("https://example.org/\u00a0") << false;
    QTest::newRow("right-to-left override") << QString::fromUtf8("https://example.org/\u202egnp.exe")
                                            << false;
    QTest::newRow("backslash") << "https://trusted.example\\@evil.example/" << false;

    QTest::newRow("empty host") << "http:///path" << false;
    QTest::newRow("no authority") << "https:example.org" << false;
    QTest::newRow("quote breaking out of markup") << "https://example.org/\"><script>" << false;
    QTest::newRow("broken escape") << "https://example.org/%zz" << false;
    QTest::newRow("port only") << "https://:443/" << false;

    // Lengths are judged before Qt parses: its host normalization is quadratic in marks.
    const QString label(63, 'a');
    const QString host = QStringList{label, label, label, QString(61, 'b')}.join('.');
    QTest::newRow("host of 253 in labels of 63") << "https://" + host + ":8443/" << true;
    QTest::newRow("host of 254") << "https://" + host + "b/" << false;
    QTest::newRow("host of 254 before a port") << "https://" + host + "b:8443/" << false;
    QTest::newRow("host of 254 after user info") << "https://u@" + host + "b/" << false;
    QTest::newRow("label of 64") << "https://" + label + "a.example/" << false;
    const QString alternating = QString::fromUtf8("\u0301\u0316");
    QTest::newRow("host of 480,000 alternating marks")
        << "https://a" + alternating.repeated(240000) + "/" << false;
    QTest::newRow("host of 300 alternating marks within the address's length")
        << "https://a" + alternating.repeated(150) + "/" << false;
    const QString prefix = QStringLiteral("https://example.org/");
    QTest::newRow("address of 4,096") << prefix + QString(4096 - prefix.size(), 'p') << true;
    QTest::newRow("address of 4,097") << prefix + QString(4097 - prefix.size(), 'p') << false;
    QTest::newRow("address of 1 MiB") << prefix + QString(1 << 20, 'p') << false;
    // 1,000 characters of text, 6,000 once encoded.
    QTest::newRow("address longer than 4,096 once encoded")
        << prefix + QString::fromUtf8("\u00e9").repeated(1000) << false;
    QTest::newRow("encoded address of 4,096")
        << prefix + QString::fromUtf8("\u00e9").repeated((4096 - prefix.size()) / 6)
               + QString((4096 - prefix.size()) % 6, 'p')
        << true;
}

void TestWebAddress::rule()
{
    QFETCH(QString, text);
    QFETCH(bool, opens);
    const QUrl url = Base::webAddressFromNetwork(text);
    QCOMPARE(!url.isEmpty(), opens);
    if (opens)
        QCOMPARE(url, QUrl(text));
}

QTEST_GUILESS_MAIN(TestWebAddress)
#include "tst_webaddress.moc"
