#include "softwareupdate/releasenotes.h"

#include "base/boundedtext.h"
#include "softwareupdate/patch.h"

#include <QRegularExpression>
#include <QTextDocument>
#include <QtTest>

#include <algorithm>

using SoftwareUpdate::Patch;

namespace {

const QString gap = QStringLiteral("<table width=100% height=12><tr><td></td></tr></table>");
const QChar zwsp(0x200B);
const QChar acute(0x0301); // a combining mark

// The requirement band as the offer shows it, written out here in full.
QString band(const QString &size, const QString &text, const QString &background,
             const QString &line)
{
    const QString blanks(12, ' ');
    return "<table width=100% style=\"background-color: " + background + "; font-size: " + size
        + "pt\"; >" + blanks + "<tr>" + blanks
        + "<td style=\"padding-left: 19px; padding-top: 7px; padding-bottom: 7px; "
          "padding-right: 7px\">"
        + blanks + text + blanks + "</td>" + blanks + "</table>" + blanks
        + "<table width=100% height=1 style=\"background-color: " + line
        + ";\"><tr><td></td></tr></table>" + blanks + gap;
}

Patch patchWith(const QStringList &notes, const QString &minimumSystemVersion)
{
    Patch patch;
    patch.version = QStringLiteral("2.1.0.0");
    patch.releaseNotes = notes;
    patch.minimumSystemVersion = minimumSystemVersion;
    return patch;
}

} // namespace

class TestReleaseNotes : public QObject
{
    Q_OBJECT
private slots:
    void buildsTheNotes_data();
    void buildsTheNotes();
    void sanitizesFeedNotes_data();
    void sanitizesFeedNotes();
    void hostileNotesStayWithinBounds_data();
    void hostileNotesStayWithinBounds();
};

void TestReleaseNotes::buildsTheNotes_data()
{
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<QString>("minimumSystemVersion");
    QTest::addColumn<int>("lightness");
    QTest::addColumn<QString>("html");

    const QString light = band("10", "Requires Ubuntu 20.04 or another compatible Linux", "#fffbf1",
                               "#fff0d4");
    QTest::newRow("notes without requirement")
        << QStringList{"<p>one</p>", "two"} << QString() << 255 << "<p>one</p>" + gap + "two" + gap;
    QTest::newRow("requirement without notes") << QStringList() << "20.04" << 255 << light;
    QTest::newRow("requirement and notes") << QStringList{"<ul><li>fix</li></ul>", ""} << "20.04"
                                           << 255 << light + "<ul><li>fix</li></ul>" + gap + gap;
    QTest::newRow("lightness 100 is light") << QStringList() << "20.04" << 100 << light;
    QTest::newRow("lightness 99 is dark")
        << QStringList() << "20.04" << 99
        << band("10", "Requires Ubuntu 20.04 or another compatible Linux", "#00040E", "#000F2B");
    QTest::newRow("requirement is text, placeholders stay")
        << QStringList() << "%3 <b>&" << 255
        << band("10", "Requires Ubuntu %3 &lt;b&gt;&amp; or another compatible Linux", "#fffbf1",
                "#fff0d4");
    QTest::newRow("notes are sanitized")
        << QStringList{"<img src=\"file:///etc/hosts\">a<script>x()</script>"} << QString() << 255
        << "a" + gap;
}

void TestReleaseNotes::buildsTheNotes()
{
    QFETCH(QStringList, notes);
    QFETCH(QString, minimumSystemVersion);
    QFETCH(int, lightness);
    QFETCH(QString, html);

    const QColor background = QColor::fromHsl(40, 0, lightness);
    QCOMPARE(background.lightness(), lightness);
    QCOMPARE(
        SoftwareUpdate::releaseNotesHtml(patchWith(notes, minimumSystemVersion), 10, background),
        html);
}

void TestReleaseNotes::sanitizesFeedNotes_data()
{
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("kept");

    QTest::newRow("plain text") << "New in 2.1"
                                << "New in 2.1";
    QTest::newRow("allowed tags, case folded")
        << "<P>a<BR/>b</P><OL><LI><EM>c</EM></LI></OL><strong>d</strong><i>e</i>"
        << "<p>a<br>b</p><ol><li><em>c</em></li></ol><strong>d</strong><i>e</i>";
    QTest::newRow("attributes dropped") << "<p style=\"color:red\" onclick='x()'>a</p>"
                                        << "<p>a</p>";
    QTest::newRow("https link kept")
        << "<a href=\"https://example.org/a?b=1&amp;c=2\" target=_blank>see</a>"
        << "<a href=\"https://example.org/a?b=1&amp;c=2\">see</a>";
    QTest::newRow("http link unquoted") << "<a href=http://example.org/>x</a>"
                                        << "<a href=\"http://example.org/\">x</a>";
    QTest::newRow("javascript link dropped") << "<a href=\"javascript:alert(1)\">x</a>"
                                             << "x";
    QTest::newRow("file link dropped") << "<a href=\"file:///etc/passwd\">x</a>"
                                       << "x";
    QTest::newRow("link without address dropped") << "<a name=top>x</a>"
                                                  << "x";
    QTest::newRow("image dropped") << "a<img src=\"file:///tmp/x.png\">b"
                                   << "ab";
    QTest::newRow("remote image dropped") << "<img src=http://example.org/t.png>"
                                          << "";
    QTest::newRow("unknown tags keep their text")
        << "<div><span><h1>Title</h1></span><font color=red>x</font></div>"
        << "Titlex";
    QTest::newRow("script and style go with their content")
        << "a<script>document.write('<b>')</script><style>p{}</style>b"
        << "ab";
    QTest::newRow("comment dropped") << "a<!-- <b> -->b"
                                     << "ab";
    QTest::newRow("open tags closed") << "<b><i>x"
                                      << "<b><i>x</i></b>";
    QTest::newRow("stray closing tag ignored") << "x</b></p>"
                                               << "x";
    QTest::newRow("closing an outer tag closes the inner") << "<b><i>x</b>y"
                                                           << "<b><i>x</i></b>y";
    QTest::newRow("stray brackets are text") << "1 < 2 > 0"
                                             << "1 &lt; 2 &gt; 0";
    QTest::newRow("references kept, bare ampersand escaped")
        << "&amp; &#8212; &#x2014; & b &unknown"
        << "&amp; &#8212; &#x2014; &amp; b &amp;unknown";
    QTest::newRow("reference forms at their bounds")
        << "&#1234567; &#12345678; &#x10FFFF; &#X41; &#x1234567; &#; &#x; &; &a; &ab; &a1; "
           "&Abcdefghijklmnopqrstuvwxyz123456; &Abcdefghijklmnopqrstuvwxyz1234567; &ab &ab-;"
        << "&#1234567; &amp;#12345678; &#x10FFFF; &#X41; &amp;#x1234567; &amp;#; &amp;#x; &amp;; "
           "&amp;a; &ab; &a1; &Abcdefghijklmnopqrstuvwxyz123456; "
           "&amp;Abcdefghijklmnopqrstuvwxyz1234567; &amp;ab &amp;ab-;";
    QTest::newRow("reference cut by the end of the note") << "a&#12"
                                                          << "a&amp;#12";
    QTest::newRow("closing tags that match no open one")
        << "<b>x</i></p>y</b>"
        << "<b>xy</b>";
    QTest::newRow("a word of 64 is whole") << QString(64, 'a') + " b"
                                           << QString(64, 'a') + " b";
    QTest::newRow("a word of 65 gets a break") << QString(65, 'a') << QString(64, 'a') + zwsp + "a";
    QTest::newRow("references and tags in a word")
        << QStringLiteral("&amp;").repeated(60) + "<b>abcd</b>e"
        << QStringLiteral("&amp;").repeated(60) + "<b>abcd</b>" + zwsp + "e";
    QTest::newRow("line tags end a word") << QString(60, 'a') + "<br>" + QString(60, 'b') + "<p>"
            + QString(60, 'c') + "</p>" + QString(60, 'd')
                                          << QString(60, 'a') + "<br>" + QString(60, 'b') + "<p>"
            + QString(60, 'c') + "</p>" + QString(60, 'd');
    QTest::newRow("a letter with its marks counts once in a word")
        << (QString("a") + acute).repeated(64) + "b"
        << (QString("a") + acute).repeated(64) + zwsp + "b";
    QTest::newRow("30 marks kept after a letter, the rest dropped")
        << "a" + QString(40, acute) + "b" << "a" + QString(30, acute) + "b";
    QTest::newRow("marks written as references count with the others")
        << "a" + QStringLiteral("&#x301;").repeated(20) + QString(20, acute) + "&#769;b"
        << "a" + QStringLiteral("&#x301;").repeated(20) + QString(10, acute) + "b";
    QTest::newRow("a tag does not end a run of marks")
        << "a" + QString(20, acute) + "<b>" + QString(20, acute) + "</b>"
        << "a" + QString(20, acute) + "<b>" + QString(10, acute) + "</b>";
    QTest::newRow("a surrogate pair stays whole")
        << QString(63, 'a') + QString::fromUtf8("\xF0\x9F\x98\x80") + "b"
        << QString(63, 'a') + QString::fromUtf8("\xF0\x9F\x98\x80") + zwsp + "b";
    QTest::newRow("tags beyond 16 open are passed over, their text kept")
        << QStringLiteral("<i>").repeated(17) + "x</i>y"
        << QStringLiteral("<i>").repeated(16) + "x</i>y" + QStringLiteral("</i>").repeated(15);
    QTest::newRow("unterminated tag ends the note") << "a<b title=\"x>y"
                                                    << "a";
    QTest::newRow("quoted bracket inside a tag") << "<p title=\"a>b\">c</p>"
                                                 << "<p>c</p>";
    QTest::newRow("link breaking out of its quotes dropped")
        << "<a href='https://example.org/\"><script>'>x</a>"
        << "x";
}

void TestReleaseNotes::sanitizesFeedNotes()
{
    QFETCH(QString, note);
    QFETCH(QString, kept);
    QCOMPARE(SoftwareUpdate::sanitizeNoteHtml(note), kept);
    QCOMPARE(SoftwareUpdate::sanitizeNoteHtml(kept), kept);
}

void TestReleaseNotes::hostileNotesStayWithinBounds_data()
{
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<QString>("minimumSystemVersion");

    QTest::newRow("200,000 ampersands") << QStringList{QString(200000, '&')} << QString();
    QTest::newRow("200,000 letters in one word") << QStringList{QString(200000, 'a')} << QString();
    QTest::newRow("50,000 unmatched <b>") << QStringList{QStringLiteral("<b>x").repeated(50000)}
                                          << QString();
    QTest::newRow("50,000 list items")
        << QStringList{"<ul>" + QStringLiteral("<li>x</li>").repeated(50000) + "</ul>"} << QString();
    QTest::newRow("50,000 line breaks") << QStringList{QStringLiteral("<br>").repeated(50000)}
                                        << QString();
    QTest::newRow("50,000 notes")
        << QStringList(QVector<QString>(50000, QStringLiteral("<p>x</p>")).toList()) << QString();
    QTest::newRow("30,000 marks on one letter") << QStringList{"a" + QString(30000, acute)}
                                                << QString();
    QTest::newRow("10,000 marks on one letter") << QStringList{"a" + QString(10000, acute)}
                                                << QString();
    QTest::newRow("10,000 marks over 500 letters")
        << QStringList{("a" + QString(20, acute)).repeated(500)} << QString();
    QTest::newRow("30,000 marks by reference")
        << QStringList{"a" + QStringLiteral("&#x301;").repeated(30000)} << QString();
    QTest::newRow("requirement of 200,000 letters") << QStringList() << QString(200000, 'v');
    QTest::newRow("requirement of 50,000 <b>") << QStringList()
                                               << QStringLiteral("<b>").repeated(50000);
    QTest::newRow("requirement of 300,000 words") << QStringList()
                                                  << QStringLiteral("word ").repeated(300000);
    QTest::newRow("requirement of 30,000 marks") << QStringList{"notes"}
                                                 << "a" + QString(30000, acute);
}

// What the text layout is given: its length, its nesting, its longest word and its longest
// run of marks, measured on the document the offer's view makes of the notes.
void TestReleaseNotes::hostileNotesStayWithinBounds()
{
    using Base::TextBounds;
    using SoftwareUpdate::NoteBounds;
    QFETCH(QStringList, notes);
    QFETCH(QString, minimumSystemVersion);

    const QString html =
        SoftwareUpdate::releaseNotesHtml(patchWith(notes, minimumSystemVersion), 10, Qt::white);

    int depth = 0;
    int deepest = 0;
    int opened = 0;
    static const QRegularExpression tagPattern("<(/?)(p|br|ul|ol|li|b|strong|i|em|a)\\b[^>]*>");
    for (auto tags = tagPattern.globalMatch(html); tags.hasNext();) {
        const QRegularExpressionMatch tag = tags.next();
        if (tag.captured(2) == QLatin1String("br"))
            continue;
        depth += tag.captured(1).isEmpty() ? 1 : -1;
        opened += tag.captured(1).isEmpty() ? 1 : 0;
        deepest = std::max(deepest, depth);
    }
    QCOMPARE(depth, 0);
    QVERIFY2(deepest <= NoteBounds::maxDepth, qPrintable(QString::number(deepest)));

    QTextDocument document;
    document.setHtml(html);
    QString text = document.toPlainText();
    // The band, outside the notes' length, says the version in its first line.
    if (!minimumSystemVersion.isEmpty()) {
        static const QRegularExpression band("^\\s*Requires Ubuntu (.*) or another compatible Linux");
        const QRegularExpressionMatch requirement = band.match(text);
        QVERIFY2(requirement.hasMatch(), qPrintable(text.left(200)));
        QVERIFY2(requirement.captured(1).size() <= NoteBounds::maxRequirementLength,
                 qPrintable(QString::number(requirement.captured(1).size())));
        QVERIFY(minimumSystemVersion.startsWith(requirement.captured(1).chopped(1)));
        text.remove(0, requirement.capturedEnd());
    }
    const int gaps = html.count(gap);
    QVERIFY2(text.size() <= NoteBounds::maxLength, qPrintable(QString::number(text.size())));
    QVERIFY2(opened * NoteBounds::tagLength <= NoteBounds::maxLength,
             qPrintable(QString::number(opened)));
    QVERIFY2(gaps * NoteBounds::gapLength <= NoteBounds::maxLength,
             qPrintable(QString::number(gaps)));
    int word = 0;
    int longest = 0;
    int marks = 0;
    int mostMarks = 0;
    for (const QChar c : text) {
        if (c.isMark()) {
            mostMarks = std::max(mostMarks, ++marks);
            continue;
        }
        marks = 0;
        word = c.isSpace() || c == zwsp ? 0 : word + 1;
        longest = std::max(longest, word);
    }
    QVERIFY2(longest <= TextBounds::maxWordLength, qPrintable(QString::number(longest)));
    QVERIFY2(mostMarks <= TextBounds::maxMarks, qPrintable(QString::number(mostMarks)));
}

QTEST_MAIN(TestReleaseNotes)
#include "tst_releasenotes.moc"
