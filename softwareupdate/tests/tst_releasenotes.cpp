/*
 * Tests how releaseNotesHtml turns a patch's notes and minimum system version into the HTML that
 * the offer displays. It also tests how sanitizeNoteHtml cuts feed HTML down to a small set of
 * tags, plus links with http or https addresses. Expected outputs are written out with helpers:
 * band writes the requirement banner, and gap is the spacer after each note. Other cases feed in
 * very large, deeply nested or mark-heavy notes. These are checked against the limits in
 * NoteBounds and Base::TextBounds by walking the HTML's tags and bidi controls and the plain
 * text's grapheme clusters. A last case lays out emoji-heavy notes and counts the glyphs drawn
 * from a colour font.
 */
#include "softwareupdate/releasenotes.h"

#include "base/boundedtext.h"
#include "softwareupdate/patch.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

#include <algorithm>
#include <vector>

using SoftwareUpdate::Patch;

namespace {

// The spacer table that follows every note and the band; hostileNotesStayWithinBounds counts its
// copies to bound the number of gaps.
const QString gap = QStringLiteral("<table width=100% height=12><tr><td></td></tr></table>");
// The zero-width space that the sanitizer puts inside an overlong word so the line can break
// there.
const QChar zwsp(0x200B);
const QChar acute(0x0301); // a combining mark

// The requirement band as the offer shows it, written out here in full.
QString band(const QString &size, const QString &text, const QString &background,
             const QString &line)
{
    // Twelve spaces sit between the band's tags, because the comparison with the generated HTML is
    // exact, character for character.
    const QString blanks(12, ' ');
    return "<table width=100% style=\"background-color: " + background + "; font-size: " + size
        + "pt\"; >" + blanks + "<tr>" + blanks
        + "<td style=\"padding-left: 19px; padding-top: 7px; padding-bottom: 7px; "
          "padding-right: 7px\">"
        + blanks + text + blanks + "</td>" + blanks + "</table>" + blanks
        + "<table width=100% height=1 style=\"background-color: " + line
        + ";\"><tr><td></td></tr></table>" + blanks + gap;
}

QString character(char32_t c)
{
    // Builds a string from one code point, so a character above U+FFFF becomes its surrogate pair.
    return QString::fromUcs4(&c, 1);
}

// rlo and pdf open and close a directional override, and rli and pdi an isolate; all four fit in
// one code unit, so [0] is the whole character.
const QString rlo = character(0x202E);
const QString rli = character(0x2067);
const QString pdf = character(0x202C);
const QString pdi = character(0x2069);
// thumb and lightTone lie above U+FFFF, so each is a two-unit surrogate pair.
const QString thumb = character(0x1F44D);
const QString lightTone = character(0x1F3FB);

// Whether every bidi embedding, override and isolate that a text of `html` opens is closed
// before the next tag, following the bidi algorithm's stack (isolates true).
bool directionsClosedAtEveryTag(const QString &html)
{
    // One entry per open level: false for an embedding or override, true for an isolate.
    std::vector<bool> open;
    for (const QChar c : html) {
        // Any level still open when a tag starts fails the check at once.
        if (c == '<' && !open.empty())
            return false;
        // U+202A, U+202B, U+202D and U+202E open embeddings and overrides.
        if (c == rlo[0] || c == QChar(0x202A) || c == QChar(0x202B) || c == QChar(0x202D)) {
            open.push_back(false);
        } else if (c == rli[0] || c == QChar(0x2066) || c == QChar(0x2068)) {
            open.push_back(true);
        } else if (c == pdf[0] && !open.empty() && !open.back()) {
            open.pop_back();
        } else if (c == pdi[0] && std::find(open.begin(), open.end(), true) != open.end()) {
            while (!open.back())
                open.pop_back();
            open.pop_back();
        }
    }
    // Levels opened after the last tag must be closed by the end of the text as well.
    return open.empty();
}

// Glyphs the layout of `document` draws from a colour font, each a bitmap to decode.
int colourGlyphs(QTextDocument &document)
{
    // A fixed width of 460 makes the layout wrap the text into lines the loop can walk.
    document.setTextWidth(460);
    int glyphs = 0;
    // Calling size() forces the layout to run, so that lineAt and glyphRuns have data to return.
    document.size();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (int line = 0; line < block.layout()->lineCount(); ++line) {
            for (const QGlyphRun &run : block.layout()->lineAt(line).glyphRuns()) {
                // A run counts as colour only by its font family name; each glyph index in such a
                // run adds one.
                if (run.rawFont().familyName().contains("Color Emoji"))
                    glyphs += run.glyphIndexes().size();
            }
        }
    }
    return glyphs;
}

Patch patchWith(const QStringList &notes, const QString &minimumSystemVersion)
{
    Patch patch;
    // Only the notes and the requirement vary between rows; the version is fixed.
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
    void colourEmojiWithinTheirBudget_data();
    void colourEmojiWithinTheirBudget();
};

void TestReleaseNotes::buildsTheNotes_data()
{
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<QString>("minimumSystemVersion");
    QTest::addColumn<int>("lightness");
    QTest::addColumn<QString>("html");

    // The light band at size 10, expected when the background lightness is 100 or more.
    const QString light = band("10", "Requires Ubuntu 20.04 or another compatible Linux", "#fffbf1",
                               "#fff0d4");
    // With no minimum version there is no band, and each note is followed by its own gap.
    QTest::newRow("notes without requirement")
        << QStringList{"<p>one</p>", "two"} << QString() << 255 << "<p>one</p>" + gap + "two" + gap;
    QTest::newRow("requirement without notes") << QStringList() << "20.04" << 255 << light;
    // An empty note still gets its gap, giving two gaps in a row here.
    QTest::newRow("requirement and notes") << QStringList{"<ul><li>fix</li></ul>", ""} << "20.04"
                                           << 255 << light + "<ul><li>fix</li></ul>" + gap + gap;
    // Lightness 100 and 99 pin the threshold between the light and the dark band colours.
    QTest::newRow("lightness 100 is light") << QStringList() << "20.04" << 100 << light;
    QTest::newRow("lightness 99 is dark")
        << QStringList() << "20.04" << 99
        << band("10", "Requires Ubuntu 20.04 or another compatible Linux", "#00040E", "#000F2B");
    // The version is escaped as plain text, and a %3 inside it survives as written rather than
    // being filled in as an argument.
    QTest::newRow("requirement is text, placeholders stay")
        << QStringList() << "%3 <b>&" << 255
        << band("10", "Requires Ubuntu %3 &lt;b&gt;&amp; or another compatible Linux", "#fffbf1",
                "#fff0d4");
    // Notes go through sanitizeNoteHtml: the image and the script with its text are removed,
    // leaving only "a".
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

    // Saturation 0 makes a grey, and the next line confirms that fromHsl kept the lightness exact,
    // so each row tests the value it names.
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
    // Tag names are lower-cased, and <BR/> comes out as <br>.
    QTest::newRow("allowed tags, case folded")
        << "<P>a<BR/>b</P><OL><LI><EM>c</EM></LI></OL><strong>d</strong><i>e</i>"
        << "<p>a<br>b</p><ol><li><em>c</em></li></ol><strong>d</strong><i>e</i>";
    QTest::newRow("attributes dropped") << "<p style=\"color:red\" onclick='x()'>a</p>"
                                        << "<p>a</p>";
    // On a link only href survives, written with double quotes; the entity in the address stays as
    // written.
    QTest::newRow("https link kept")
        << "<a href=\"https://example.org/a?b=1&amp;c=2\" target=_blank>see</a>"
        << "<a href=\"https://example.org/a?b=1&amp;c=2\">see</a>";
    QTest::newRow("http link unquoted") << "<a href=http://example.org/>x</a>"
                                        << "<a href=\"http://example.org/\">x</a>";
    // A link whose address is not http or https, or which has no address, loses its tag but keeps
    // its text.
    QTest::newRow("javascript link dropped") << "<a href=\"javascript:alert(1)\">x</a>"
                                             << "x";
    QTest::newRow("file link dropped") << "<a href=\"file:///etc/passwd\">x</a>"
                                       << "x";
    QTest::newRow("link without address dropped") << "<a name=top>x</a>"
                                                  << "x";
    // Images are removed whatever their source, local or remote.
    QTest::newRow("image dropped") << "a<img src=\"file:///tmp/x.png\">b"
                                   << "ab";
    QTest::newRow("remote image dropped") << "<img src=http://example.org/t.png>"
                                          << "";
    // Tags outside the allowed set are removed with their text kept, except script and style,
    // whose content goes with them.
    QTest::newRow("unknown tags keep their text")
        << "<div><span><h1>Title</h1></span><font color=red>x</font></div>"
        << "Titlex";
    QTest::newRow("script and style go with their content")
        << "a<script>document.write('<b>')</script><style>p{}</style>b"
        << "ab";
    QTest::newRow("comment dropped") << "a<!-- <b> -->b"
                                     << "ab";
    // Tags still open at the end of the note are closed, innermost first.
    QTest::newRow("open tags closed") << "<b><i>x"
                                      << "<b><i>x</i></b>";
    QTest::newRow("stray closing tag ignored") << "x</b></p>"
                                               << "x";
    // A closing tag that matches an outer open tag first closes every tag opened inside it.
    QTest::newRow("closing an outer tag closes the inner") << "<b><i>x</b>y"
                                                           << "<b><i>x</i></b>y";
    // Lone angle brackets become escaped text.
    QTest::newRow("stray brackets are text") << "1 < 2 > 0"
                                             << "1 &lt; 2 &gt; 0";
    QTest::newRow("references kept, bare ampersand escaped")
        << "&amp; &#8212; &#x2014; & b &unknown"
        << "&amp; &#8212; &#x2014; &amp; b &amp;unknown";
    // Decimal references keep up to 7 digits and hex ones up to 6, with x or X. Named references
    // start with a letter and are 2 to 32 letters or digits long. Every reference needs its
    // semicolon, so &a; and the 33-character name are escaped, and so are &ab and &ab-;.
    QTest::newRow("reference forms at their bounds")
        << "&#1234567; &#12345678; &#x10FFFF; &#X41; &#x1234567; &#; &#x; &; &a; &ab; &a1; "
           "&Abcdefghijklmnopqrstuvwxyz123456; &Abcdefghijklmnopqrstuvwxyz1234567; &ab &ab-;"
        << "&#1234567; &amp;#12345678; &#x10FFFF; &#X41; &amp;#x1234567; &amp;#; &amp;#x; &amp;; "
           "&amp;a; &ab; &a1; &Abcdefghijklmnopqrstuvwxyz123456; "
           "&amp;Abcdefghijklmnopqrstuvwxyz1234567; &amp;ab &amp;ab-;";
    // A reference cut off by the end of the note is escaped.
    QTest::newRow("reference cut by the end of the note") << "a&#12"
                                                          << "a&amp;#12";
    QTest::newRow("closing tags that match no open one")
        << "<b>x</i></p>y</b>"
        << "<b>xy</b>";
    // Words of up to 64 characters stay whole, and a zero-width space goes before the 65th
    // character.
    QTest::newRow("a word of 64 is whole") << QString(64, 'a') + " b"
                                           << QString(64, 'a') + " b";
    QTest::newRow("a word of 65 gets a break") << QString(65, 'a') << QString(64, 'a') + zwsp + "a";
    // A reference counts as one character and tags add nothing: 60 references plus abcd make 64,
    // so the break falls after </b> and before e.
    QTest::newRow("references and tags in a word")
        << QStringLiteral("&amp;").repeated(60) + "<b>abcd</b>e"
        << QStringLiteral("&amp;").repeated(60) + "<b>abcd</b>" + zwsp + "e";
    // <br>, <p> and </p> end a word, so runs of 60 on each side of them need no break.
    QTest::newRow("line tags end a word") << QString(60, 'a') + "<br>" + QString(60, 'b') + "<p>"
            + QString(60, 'c') + "</p>" + QString(60, 'd')
                                          << QString(60, 'a') + "<br>" + QString(60, 'b') + "<p>"
            + QString(60, 'c') + "</p>" + QString(60, 'd');
    // A letter with its combining marks counts as one character, so 64 a+acute pairs fill the word
    // and b is the 65th.
    QTest::newRow("a letter with its marks counts once in a word")
        << (QString("a") + acute).repeated(64) + "b"
        << (QString("a") + acute).repeated(64) + zwsp + "b";
    // A run of marks after a letter keeps 30 and drops the rest: here 40 become 30.
    QTest::newRow("30 marks kept after a letter, the rest dropped")
        << "a" + QString(40, acute) + "b" << "a" + QString(30, acute) + "b";
    // The 20 marks written as references and 10 literal marks fill the 30, so the last 10 literal
    // marks and the final reference are dropped.
    QTest::newRow("marks written as references count with the others")
        << "a" + QStringLiteral("&#x301;").repeated(20) + QString(20, acute) + "&#769;b"
        << "a" + QStringLiteral("&#x301;").repeated(20) + QString(10, acute) + "b";
    // The mark count goes on across a tag: 20 marks before <b> leave room for 10 inside it.
    QTest::newRow("a tag does not end a run of marks")
        << "a" + QString(20, acute) + "<b>" + QString(20, acute) + "</b>"
        << "a" + QString(20, acute) + "<b>" + QString(10, acute) + "</b>";
    // A surrogate pair counts as one character and is not split: 63 letters and the emoji make 64,
    // so the break comes before b.
    QTest::newRow("a surrogate pair stays whole")
        << QString(63, 'a') + QString::fromUtf8("\xF0\x9F\x98\x80") + "b"
        << QString(63, 'a') + QString::fromUtf8("\xF0\x9F\x98\x80") + zwsp + "b";
    // Nesting stops at 16 open tags. The 17th <i> is dropped but its text kept, and the 15 tags
    // still open after </i> are closed at the end.
    QTest::newRow("tags beyond 16 open are passed over, their text kept")
        << QStringLiteral("<i>").repeated(17) + "x</i>y"
        << QStringLiteral("<i>").repeated(16) + "x</i>y" + QStringLiteral("</i>").repeated(15);
    // A tag with no closing bracket drops everything from the tag to the end of the note.
    QTest::newRow("unterminated tag ends the note") << "a<b title=\"x>y"
                                                    << "a";
    // A > inside a quoted attribute value does not end the tag.
    QTest::newRow("quoted bracket inside a tag") << "<p title=\"a>b\">c</p>"
                                                 << "<p>c</p>";
    // An address holding a double quote inside single quotes is dropped with its tag, and the text
    // is kept.
    QTest::newRow("link breaking out of its quotes dropped")
        << "<a href='https://example.org/\"><script>'>x</a>"
        << "x";
}

void TestReleaseNotes::sanitizesFeedNotes()
{
    QFETCH(QString, note);
    QFETCH(QString, kept);
    QCOMPARE(SoftwareUpdate::sanitizeNoteHtml(note), kept);
    // Sanitizing the expected output again must change nothing, so every expected string is a
    // fixed point of the sanitizer.
    QCOMPARE(SoftwareUpdate::sanitizeNoteHtml(kept), kept);
}

void TestReleaseNotes::hostileNotesStayWithinBounds_data()
{
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<QString>("minimumSystemVersion");

    // Each row is far beyond the bounds; the test checks only what survives against the limits,
    // not the exact output.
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
    // Rows with a long or marked-up requirement exercise the band, which the test measures apart
    // from the notes' length.
    QTest::newRow("requirement of 200,000 letters") << QStringList() << QString(200000, 'v');
    QTest::newRow("requirement of 50,000 <b>") << QStringList()
                                               << QStringLiteral("<b>").repeated(50000);
    QTest::newRow("requirement of 300,000 words") << QStringList()
                                                  << QStringLiteral("word ").repeated(300000);
    QTest::newRow("requirement of 30,000 marks") << QStringList{"notes"}
                                                 << "a" + QString(30000, acute);

    // Clusters built from skin-tone modifiers, tag characters, joiners, prepended marks and Hangul
    // jamo test the cluster limit beyond plain combining marks.
    QTest::newRow("15,000 skin-tone modifiers") << QStringList{thumb + lightTone.repeated(15000)}
                                                << QString();
    QTest::newRow("20,000 tag characters")
        << QStringList{character(0x1F3F4) + character(0xE0067).repeated(20000)} << QString();
    QTest::newRow("10,000 emoji joined")
        << QStringList{character(0x1F468) + (character(0x200D) + character(0x1F468)).repeated(10000)}
        << QString();
    QTest::newRow("20,000 prepended marks") << QStringList{character(0x0600).repeated(20000) + "1"}
                                            << QString();
    QTest::newRow("20,000 Hangul jamo")
        << QStringList{character(0x1100).repeated(20000) + character(0x1161).repeated(20000)}
        << QString();
    QTest::newRow("skin-tone modifiers by reference")
        << QStringList{thumb + QStringLiteral("&#x1F3FB;").repeated(20000)} << QString();
    // Overrides and isolates left open inside elements must be closed before each following tag in
    // the output.
    QTest::newRow("overrides left open in every element")
        << QStringList{("<p><b>" + rlo + "a</b>" + rli + "b<br>" + rlo + "c</p>").repeated(3000)}
        << QString();
    QTest::newRow("overrides by reference")
        << QStringList{QStringLiteral("<i>&#x202E;x</i>").repeated(5000)} << QString();
    // A long run of isolates in one note must not stay open into the next note.
    QTest::newRow("30,000 isolates") << QStringList{rli.repeated(30000), "<p>next</p>"}
                                     << QString();
    QTest::newRow("an override in the requirement")
        << QStringList{"notes"} << "22.04" + rlo + QString(200, 'x');
    QTest::newRow("an isolate in the requirement") << QStringList{"notes"} << rli + "22.04";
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
    // Only the allowed tags are matched; <br> is skipped below because it never has a closing tag.
    static const QRegularExpression tagPattern("<(/?)(p|br|ul|ol|li|b|strong|i|em|a)\\b[^>]*>");
    for (auto tags = tagPattern.globalMatch(html); tags.hasNext();) {
        const QRegularExpressionMatch tag = tags.next();
        if (tag.captured(2) == QLatin1String("br"))
            continue;
        // Depth rises on an opening tag and falls on a closing one, so ending at 0 means every tag
        // was closed.
        depth += tag.captured(1).isEmpty() ? 1 : -1;
        opened += tag.captured(1).isEmpty() ? 1 : 0;
        deepest = std::max(deepest, depth);
    }
    QCOMPARE(depth, 0);
    QVERIFY2(deepest <= NoteBounds::maxDepth, qPrintable(QString::number(deepest)));

    QTextDocument document;
    // The length limit applies to the plain text that the layout receives, not to the HTML.
    document.setHtml(html);
    QString text = document.toPlainText();
    // The band, outside the notes' length, says the version in its first line.
    if (!minimumSystemVersion.isEmpty()) {
        static const QRegularExpression band("^\\s*Requires Ubuntu (.*) or another compatible Linux");
        const QRegularExpressionMatch requirement = band.match(text);
        QVERIFY2(requirement.hasMatch(), qPrintable(text.left(200)));
        QVERIFY2(requirement.captured(1).size() <= NoteBounds::maxRequirementLength,
                 qPrintable(QString::number(requirement.captured(1).size())));
        // A cut version ends in an ellipsis and the closings of what it left open.
        QString version = requirement.captured(1);
        // Bidi closing characters appended after a cut version are stripped before the comparison.
        while (version.endsWith(pdf) || version.endsWith(pdi))
            version.chop(1);
        // chopped(1) drops the ellipsis, so the rest must be a prefix of the real version. An
        // uncut version only loses its last character and still passes.
        QVERIFY(minimumSystemVersion.startsWith(version.chopped(1)));
        // The band's text is removed so that only the notes count toward maxLength.
        text.remove(0, requirement.capturedEnd());
    }
    const int gaps = html.count(gap);
    QVERIFY2(text.size() <= NoteBounds::maxLength, qPrintable(QString::number(text.size())));
    // Each opened tag and each gap is charged a fixed cost, and neither total alone may pass
    // maxLength.
    QVERIFY2(opened * NoteBounds::tagLength <= NoteBounds::maxLength,
             qPrintable(QString::number(opened)));
    QVERIFY2(gaps * NoteBounds::gapLength <= NoteBounds::maxLength,
             qPrintable(QString::number(gaps)));
    // Words and clusters as Qt finds them; bidi controls draw nothing.
    int word = 0;
    int longest = 0;
    int longestCluster = 0;
    // Grapheme clusters as Qt finds them are the units that words and cluster sizes are counted
    // in.
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    for (int start = 0, end = clusters.toNextBoundary(); end > 0;
         start = end, end = clusters.toNextBoundary()) {
        const QString cluster = text.mid(start, end - start);
        // Counted in code points, so a surrogate pair inside a cluster counts once.
        longestCluster = std::max(longestCluster, cluster.toUcs4().size());
        static const QString bidiControls =
            QStringLiteral(u"\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069");
        // A lone bidi control neither lengthens nor ends a word.
        if (cluster.size() == 1 && bidiControls.contains(cluster[0]))
            continue;
        // A space or zero-width space starts a new word at 0; any other cluster adds one.
        word = cluster[0].isSpace() || cluster[0] == zwsp ? 0 : word + 1;
        longest = std::max(longest, word);
    }
    QVERIFY2(longest <= TextBounds::maxWordLength, qPrintable(QString::number(longest)));
    // A run of prepended marks and its base: 2 more than the marks after a character.
    QVERIFY2(longestCluster <= TextBounds::maxMarks + 2,
             qPrintable(QString::number(longestCluster)));
    QVERIFY(directionsClosedAtEveryTag(html));
    // Sanitizing the first note twice must give the same result as sanitizing it once, even for
    // these inputs.
    QCOMPARE(SoftwareUpdate::sanitizeNoteHtml(SoftwareUpdate::sanitizeNoteHtml(notes.value(0))),
             SoftwareUpdate::sanitizeNoteHtml(notes.value(0)));
}

void TestReleaseNotes::colourEmojiWithinTheirBudget_data()
{
    QTest::addColumn<QString>("note");

    QTest::newRow("emoji with skin tones") << (thumb + lightTone + " ").repeated(15000);
    QTest::newRow("emoji with skin tones, no space") << (thumb + lightTone).repeated(15000);
    QTest::newRow("skin tones alone") << (lightTone + " ").repeated(15000);
    QTest::newRow("flags") << (character(0x1F1E9) + character(0x1F1EA)).repeated(15000);
    QTest::newRow("keycaps") << QString::fromUcs4(U"1\uFE0F\u20E3 ").repeated(15000);
    QTest::newRow("emoji by reference") << QStringLiteral("&#x1F44D;").repeated(15000);
    QTest::newRow("emoji among text") << ("word " + thumb + " ").repeated(6000);
}

// Each glyph drawn from a colour font costs the layout a bitmap's decoding (about a
// millisecond): the notes hold no more of them than their budget lets through.
void TestReleaseNotes::colourEmojiWithinTheirBudget()
{
    // Without a family named like a colour emoji font, colourGlyphs would find nothing, so the
    // test is skipped.
    if (!QFontDatabase().families().join('\n').contains("Color Emoji"))
        QSKIP("no colour emoji font installed (fonts-noto-color-emoji)");
    QFETCH(QString, note);

    QTextDocument unbounded;
    // The first 4000 characters, laid out raw, must give more than 400 colour glyphs, which shows
    // the font really draws these shapes before the bound is tested.
    unbounded.setHtml(note.left(4000));
    QVERIFY2(colourGlyphs(unbounded) > 400, "the colour font draws these shapes");

    QTextDocument document;
    // The same note, laid out from releaseNotesHtml, is then counted again.
    document.setHtml(SoftwareUpdate::releaseNotesHtml(patchWith({note}, QString()), 10, Qt::white));
    const int glyphs = colourGlyphs(document);
    // At least one glyph must remain, so the bound cannot be met by dropping every emoji.
    QVERIFY2(glyphs > 0, "some are kept");
    // The kept glyphs may number at most maxLength divided by emojiLength.
    QVERIFY2(glyphs <= SoftwareUpdate::NoteBounds::maxLength / SoftwareUpdate::NoteBounds::emojiLength,
             qPrintable(QString::number(glyphs)));
}

QTEST_MAIN(TestReleaseNotes)
#include "tst_releasenotes.moc"
