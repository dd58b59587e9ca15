/*
 * Checks Base::boundedText, which, as the rows expect, cuts a string to a length in characters,
 * puts zero-width spaces into long words, drops extenders past a limit and closes bidi controls
 * left open. bounds_data pairs each input with its exact result, and bounds also bounds that
 * result again to see it come back unchanged. The hostile rows are too large to spell out, so they
 * check properties instead: measure walks the result with Qt's own grapheme finder and
 * closesDirections, and each row fixes only how the result starts. The last two tests sweep whole
 * code point ranges and choose the expected result by whether Qt itself takes the text as one
 * cluster.
 */
#include "base/boundedtext.h"

#include <QTextBoundaryFinder>
#include <QtTest>

#include <algorithm>
#include <vector>

using Base::TextBounds;

namespace {

const QChar zwsp = Base::zeroWidthSpace;
const QChar ellipsis(0x2026);
const QChar acute(0x0301); // a combining mark
// The rows use each of these named strings as one character outside the basic plane, held as a
// surrogate pair.
const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
const QString thumb = QString::fromUtf8("\xF0\x9F\x91\x8D");
const QString man = QString::fromUtf8("\xF0\x9F\x91\xA8");
const QString blackFlag = QString::fromUtf8("\xF0\x9F\x8F\xB4");
const QChar zwj(0x200D);
const QChar rlo(0x202E);
const QChar rle(0x202B);
const QChar pdf(0x202C);
const QChar rli(0x2067);
const QChar pdi(0x2069);

// Only the marks, with no base: callers put the base in front, or leave it out to test marks
// without one.
QString marks(int count)
{
    return QString(count, acute);
}

// Builds the UTF-16 string of one code point, so code points above the basic plane come out as a
// surrogate pair.
QString character(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

QString run(char32_t c, int count)
{
    return character(c).repeated(count);
}

// True only for a one-unit cluster that is one of the nine embedding, override or isolate
// controls; measure skips those when it counts word length.
bool isBidiControl(const QString &cluster)
{
    static const QString controls = QString(rle) + QChar(0x202A) + QChar(0x202D) + rlo + pdf
        + QChar(0x2066) + rli + QChar(0x2068) + pdi;
    return cluster.size() == 1 && controls.contains(cluster[0]);
}

// What the layout is handed, measured in the clusters Qt itself finds.
struct Measure
{
    int characters = 0;     // a surrogate pair is one
    int longestWord = 0;    // clusters between places to break
    int longestCluster = 0; // characters in one cluster Qt cannot break
    // Whether every embedding and isolate the text opens is closed again, as closesDirections
    // judges it.
    bool directionsClosed = true;
};

// Follows the bidi algorithm's stack of embeddings (false) and isolates (true).
bool closesDirections(const QString &text)
{
    // Stack of what is open, innermost at the back.
    std::vector<bool> open;
    for (const QChar c : text) {
        if (c == rle || c == rlo || c == QChar(0x202A) || c == QChar(0x202D)) {
            open.push_back(false);
        } else if (c == rli || c == QChar(0x2066) || c == QChar(0x2068)) {
            open.push_back(true);
        } else if (c == pdf && !open.empty() && !open.back()) {
            open.pop_back();
        } else if (c == pdi && std::find(open.begin(), open.end(), true) != open.end()) {
            while (!open.back())
                open.pop_back();
            open.pop_back();
        }
    }
    return open.empty();
}

Measure measure(const QString &text)
{
    Measure m;
    // Counted in code points, so a surrogate pair counts once, as the result's length does.
    m.characters = text.toUcs4().size();
    m.directionsClosed = closesDirections(text);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int word = 0;
    // Walks Qt's grapheme boundaries; toNextBoundary gives -1 once none is left, which ends the
    // loop.
    for (int start = 0, end = finder.toNextBoundary(); end > 0;
         start = end, end = finder.toNextBoundary()) {
        const QString cluster = text.mid(start, end - start);
        // Cluster size in code points, the number the hostile test compares with maxMarks; bidi
        // controls still count here.
        m.longestCluster = std::max(m.longestCluster, cluster.toUcs4().size());
        // Bidi controls neither lengthen a word nor break one, so they are skipped before the word
        // counter.
        if (isBidiControl(cluster))
            continue;
        const QChar c = cluster[0];
        // Only a zero-width space, a plain space or a line feed starts a new word here; every
        // other cluster adds one to the current word.
        const bool breaks = c == zwsp || c == ' ' || c == '\n';
        word = breaks ? 0 : word + 1;
        m.longestWord = std::max(m.longestWord, word);
    }
    return m;
}

} // namespace

class TestBoundedText : public QObject
{
    Q_OBJECT

private slots:
    void bounds_data();
    void bounds();
    void hostileTextsStayWithinBounds_data();
    void hostileTextsStayWithinBounds();
    void joinsAcrossJoinersWhereQtDoes();
    void joinsAfterViramasWhereQtDoes();
};

// Each row: the text, the length in characters, and the exact result boundedText must give.
void TestBoundedText::bounds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("bounded");

    QTest::newRow("short text whole") << "New in 2.1" << 600 << "New in 2.1";
    QTest::newRow("empty") << "" << 10 << "";
    QTest::newRow("text of the length whole") << "abcd" << 4 << "abcd";
    // Five letters at 4: three letters and the ellipsis as the fourth character, so the cut still
    // keeps to the length.
    QTest::newRow("longer text cut, with an ellipsis in the last unit")
        << "abcde" << 4 << "abc" + QString(ellipsis);
    // At length 1 the ellipsis alone fills the only unit.
    QTest::newRow("length 1 keeps the ellipsis alone") << "ab" << 1 << QString(ellipsis);
    QTest::newRow("a surrogate pair is one character")
        << "a" + smile + smile << 3 << "a" + smile + smile;
    // Four pairs at 3: two pairs and the ellipsis; a third pair would need four units.
    QTest::newRow("a cut never parts a surrogate pair")
        << smile + smile + smile + smile << 3 << smile + smile + ellipsis;
    QTest::newRow("a lone surrogate is a character") << QString(QChar(0xD83D)) + "ab" << 3
                                                     << QString(QChar(0xD83D)) + "ab";
    // c with its two marks is one cluster. At 5 with d the text is 6 long; ab, that cluster and
    // the ellipsis would be 6 too, so the whole cluster goes and ab with the ellipsis is left.
    QTest::newRow("a cut never parts a character from its marks")
        << "ab" + QString("c") + marks(2) + "d" << 5 << "ab" + QString(ellipsis);
    QTest::newRow("a word of 64 is whole") << QString(64, 'a') + " b" << 600
                                           << QString(64, 'a') + " b";
    // The rows expect a zero-width space after the 64th cluster of a word, so 65 letters become
    // 64, a break and one.
    QTest::newRow("a word of 65 gets a break") << QString(65, 'a') << 600
                                               << QString(64, 'a') + zwsp + "a";
    // 70 letters at 66: 64 letters and the break take 65 units, and the ellipsis is the 66th; the
    // break stays only because something follows it.
    QTest::newRow("a break takes a unit and goes in only with what follows it")
        << QString(70, 'a') << 66 << QString(64, 'a') + zwsp + ellipsis;
    QTest::newRow("tabs, line ends and zero-width spaces are places to break")
        << QString(60, 'a') + "\t" + QString(60, 'b') + "\n" + QString(60, 'c') + zwsp
            + QString(60, 'd')
        << 600
        << QString(60, 'a') + "\t" + QString(60, 'b') + "\n" + QString(60, 'c') + zwsp
            + QString(60, 'd');
    // A no-break space does not end the word, so it is the 65th cluster and gets a break before
    // it.
    QTest::newRow("a no-break space is no place to break")
        << QString(64, 'a') + QChar(0xA0) << 600 << QString(64, 'a') + zwsp + QChar(0xA0);
    // Each letter with its two marks is one cluster, so the break comes after 64 of them, before
    // b.
    QTest::newRow("a character with its marks counts once in a word")
        << ("a" + marks(2)).repeated(64) + "b" << 600 << ("a" + marks(2)).repeated(64) + zwsp + "b";
    QTest::newRow("a surrogate pair counts once in a word")
        << QString(63, 'a') + smile + "b" << 600 << QString(63, 'a') + smile + zwsp + "b";
    // The 31st mark is dropped without an ellipsis; at 600 the length plays no part.
    QTest::newRow("30 marks kept, the 31st dropped")
        << "a" + marks(31) + "b" << 600 << "a" + marks(30) + "b";
    QTest::newRow("each character keeps 30 of its marks")
        << "a" + marks(40) + "e" + marks(40) << 600 << "a" + marks(30) + "e" + marks(30);
    // The kinds share one limit: after 20 of the first kind the rows keep 8 of the second and 2 of
    // the third, not 30 of each.
    QTest::newRow("marks of every kind count together")
        << "a" + marks(20) + QString(20, QChar(0x0903)) + QString(20, QChar(0x20DD)) << 600
        << "a" + marks(20) + QString(8, QChar(0x0903)) + QString(2, QChar(0x20DD));
    // Marks at the very start still keep only 30, with no base before them.
    QTest::newRow("marks without a base") << marks(40) + "b" << 600 << marks(30) + "b";
    // The 970 dropped marks use none of the length: a, 30 marks and bc are 33 characters, exactly
    // the bound, so nothing is cut.
    QTest::newRow("dropped marks take no length") << "a" + marks(1000) + "bc" << 33
                                                  << "a" + marks(30) + "bc";

    // Characters that extend a cluster without being marks count as marks.
    QTest::newRow("skin-tone modifiers after an emoji")
        << thumb + run(0x1F3FB, 40) + "b" << 600 << thumb + run(0x1F3FB, 8) + "b";
    // 41 tag characters follow; the first 30 stay and the rest go, the last one included.
    QTest::newRow("tag characters after a flag")
        << blackFlag + run(0xE0067, 40) + run(0xE007F, 1) << 600 << blackFlag + run(0xE0067, 30);
    QTest::newRow("variation selectors") << "a" + run(0xFE0F, 40) << 600 << "a" + run(0xFE0F, 30);
    QTest::newRow("zero-width joiners") << "a" + QString(40, zwj) + "b" << 600
                                        << "a" + QString(30, zwj) + "b";
    // All 20 joiners stay; 8 pictographs follow the first, 9 in all, and the 12 joiners past them
    // are left bare.
    QTest::newRow("emoji joined by zero-width joiners")
        << man + (zwj + man).repeated(20) << 600 << man + (zwj + man).repeated(8) + QString(12, zwj);
    // Symbols that Qt joins as it joins emoji, and code points kept for future pictographs.
    for (const char32_t pictograph : {0x00A9, 0x2122, 0x21A9, 0x2049, 0x1FC68, 0x1FFFD}) {
        // One row per code point, expecting the same cut as the emoji row above.
        const QString one = character(pictograph);
        QTest::addRow("U+%04X joined", unsigned(pictograph))
            << one + (zwj + one).repeated(20) << 600
            << one + (zwj + one).repeated(8) + QString(12, zwj);
    }
    // Here the first pictograph is not joined to the letter, so 9 pictographs follow it and 11
    // joiners are left bare; again every joiner stays.
    QTest::newRow("a joiner after a letter joins no pictograph")
        << "a" + (zwj + man).repeated(20) << 600
        << "a" + (zwj + man).repeated(9) + QString(11, zwj);
    // These are not joined into one cluster, so nothing is cut.
    QTest::newRow("regional indicators are no pictographs to join")
        << man + (zwj + run(0x1F1E6, 1)).repeated(20) << 600
        << man + (zwj + run(0x1F1E6, 1)).repeated(20);
    // Of 40 spacing marks, 8 stay.
    QTest::newRow("spacing marks") << "a" + run(0x0903, 40) << 600 << "a" + run(0x0903, 8);
    // Qt lays out a consonant after a virama in one cluster with the one before it.
    QTest::newRow("Devanagari consonants joined by viramas")
        << QString::fromUcs4(U"\u0915\u094D").repeated(100) << 600
        << QString::fromUcs4(U"\u0915\u094D").repeated(9);
    // Qt's boundaries part these stacks every few consonants, its shaper does not.
    QTest::newRow("Khmer consonants joined by coengs")
        << QString::fromUcs4(U"\u1780\u17D2").repeated(100) << 600
        << QString::fromUcs4(U"\u1780\u17D2").repeated(9);
    // As in the two rows above, 9 consonant-virama pairs of 100 stay, with no ellipsis.
    QTest::newRow("Myanmar consonants joined by viramas")
        << QString::fromUcs4(U"\u1000\u1039").repeated(100) << 600
        << QString::fromUcs4(U"\u1000\u1039").repeated(9);
    // Piled up, each of these draws on a dotted circle of its own.
    QTest::newRow("coengs piled on a consonant")
        << run(0x1780, 1) + run(0x17D2, 40) + "b" << 600 << run(0x1780, 1) + run(0x17D2, 9) + "b";
    // Piled on one consonant, 9 of these stay before b.
    QTest::newRow("Myanmar viramas piled on a consonant")
        << run(0x1000, 1) + run(0x1039, 40) + "b" << 600 << run(0x1000, 1) + run(0x1039, 9) + "b";
    QTest::newRow("Khmer signs piled") << run(0x1780, 1) + run(0x17B7, 40) << 600
                                       << run(0x1780, 1) + run(0x17B7, 8);
    QTest::newRow("Tifinagh joiners piled") << run(0x2D30, 1) + run(0x2D7F, 40) << 600
                                            << run(0x2D30, 1) + run(0x2D7F, 8);
    // These joiners link only consonants of their own script, so the mix is several clusters and
    // stays whole.
    QTest::newRow("a coeng joins no consonant of another script")
        << QString::fromUcs4(U"\u1780\u17D2\u1000\u1039\u0915") << 600
        << QString::fromUcs4(U"\u1780\u17D2\u1000\u1039\u0915");
    // Each conjunct of three code points counts once, so 64 of them make a word before the break.
    QTest::newRow("a conjunct counts once in a word")
        << QString::fromUcs4(U"\u0915\u094D\u0937 ").repeated(2)
            + QString::fromUcs4(U"\u0915\u094D\u0937").repeated(65) << 600
        << QString::fromUcs4(U"\u0915\u094D\u0937 ").repeated(2)
            + QString::fromUcs4(U"\u0915\u094D\u0937").repeated(64) + zwsp
            + QString::fromUcs4(U"\u0915\u094D\u0937");
    // A run before its base keeps 9 marks; the run of 2 before the second base is under that and
    // stays.
    QTest::newRow("a run of prepended marks keeps 9, and its base")
        << run(0x0600, 40) + "1" + run(0x0600, 2) + "2" << 600
        << run(0x0600, 9) + "1" + run(0x0600, 2) + "2";
    // 40 leading jamo before b keep 9.
    QTest::newRow("Hangul leading jamo") << run(0x1100, 40) + "b" << 600 << run(0x1100, 9) + "b";
    // After a syllable, 8 vowel jamo stay of 40, as do 8 trailing jamo in the next row.
    QTest::newRow("Hangul vowel jamo after a syllable")
        << run(0xAC00, 1) + run(0x1161, 40) << 600 << run(0xAC00, 1) + run(0x1161, 8);
    QTest::newRow("Hangul trailing jamo after a syllable")
        << run(0xAC01, 1) + run(0x11A8, 40) << 600 << run(0xAC01, 1) + run(0x11A8, 8);
    // The two kinds share one limit: 8 pairs stay, then 12 more of the zero-width one.
    QTest::newRow("wide and zero-width extenders count together")
        << thumb + QString::fromUcs4(U"\U0001F3FB\uFE0F").repeated(20) << 600
        << thumb + QString::fromUcs4(U"\U0001F3FB\uFE0F").repeated(8)
            + QString::fromUcs4(U"\uFE0F").repeated(12);
    // Each three-jamo syllable counts once, so the break comes after 64 of them.
    QTest::newRow("jamo that make syllables count once in a word")
        << QString::fromUcs4(U"\u1100\u1161\u11A8").repeated(65) << 600
        << QString::fromUcs4(U"\u1100\u1161\u11A8").repeated(64) + zwsp
            + QString::fromUcs4(U"\u1100\u1161\u11A8");
    QTest::newRow("a prepended mark and its base count once in a word")
        << (run(0x0600, 1) + "1").repeated(65) << 600
        << (run(0x0600, 1) + "1").repeated(64) + zwsp + run(0x0600, 1) + "1";
    // The three leading jamo form one cluster; with the ellipsis only three units are left, and ab
    // plus part of that cluster would split it, so only ab stays.
    QTest::newRow("a cut never parts a syllable from its jamo")
        << "ab" + run(0x1100, 3) + "d" << 4 << "ab" + QString(ellipsis);
    QTest::newRow("ordinary Korean whole")
        << QString::fromUtf8("\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xEA\xB8\x80") << 600
        << QString::fromUtf8("\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xEA\xB8\x80");
    // The zero-width non-joiner is neither a break nor a bidi control, and this short text stays
    // whole.
    QTest::newRow("a zero-width non-joiner in Persian whole")
        << QString::fromUtf8("\xD9\x85\xDB\x8C\xE2\x80\x8C\xD8\xAE\xD9\x88\xD8\xA7\xD9\x87\xD9\x85")
        << 600
        << QString::fromUtf8("\xD9\x85\xDB\x8C\xE2\x80\x8C\xD8\xAE\xD9\x88\xD8\xA7\xD9\x87\xD9\x85");

    // Bidi controls the text leaves open are closed at its end.
    QTest::newRow("an override closed") << "22.04" + QString(rlo) << 64
                                        << "22.04" + QString(rlo) + pdf;
    // The closing adds one unit at the end; 64 is room enough.
    QTest::newRow("an isolate closed") << QString(rli) + "22.04" << 64
                                       << QString(rli) + "22.04" + pdi;
    // Closings go in innermost first: rlo's pdf, then rle's pdf, then rli's pdi.
    QTest::newRow("innermost closed first")
        << QString(rli) + "a" + rle + "b" + rlo + "c" << 64
        << QString(rli) + "a" + rle + "b" + rlo + "c" + pdf + pdf + pdi;
    // Every opening here is closed, so nothing is added.
    QTest::newRow("closed controls whole") << "a" + QString(rlo) + "b" + pdf + "c" + rli + "d" + pdi
                                           << 64
                                           << "a" + QString(rlo) + "b" + pdf + "c" + rli + "d" + pdi;
    // The pdi closes the rlo inside the isolate as well, so nothing is left open.
    QTest::newRow("an isolate's end closes the embeddings inside it")
        << QString(rli) + "a" + rlo + "b" + pdi + "c" << 64
        << QString(rli) + "a" + rlo + "b" + pdi + "c";
    // The pdf meets the isolate on top and closes nothing, so rli and the rlo under it stay open
    // and get pdi, then pdf.
    QTest::newRow("an embedding's end does not close an isolate")
        << QString(rlo) + "a" + rli + "b" + pdf << 64
        << QString(rlo) + "a" + rli + "b" + pdf + pdi + pdf;
    // Closings with nothing to close are kept as they are, and nothing is added.
    QTest::newRow("closings without an opening kept") << QString(pdf) + "ab" + pdi << 64
                                                      << QString(pdf) + "ab" + pdi;
    // At 5 the closing claims a unit: rlo, a, b, the ellipsis and pdf.
    QTest::newRow("a cut keeps room for the closing")
        << QString(rlo) + "abcdef" << 5 << QString(rlo) + "ab" + ellipsis + pdf;
    // The text closes its own override within 4, so no unit is held back and nothing is cut.
    QTest::newRow("a closing within the length takes none")
        << QString(rlo) + "ab" + pdf << 4 << QString(rlo) + "ab" + pdf;
    // Each rlo a pdf counts as one letter in a word, so the break still comes after 64 of them.
    QTest::newRow("bidi controls take no place in a word")
        << (QString(rlo) + "a" + pdf).repeated(64) + "b" << 600
        << (QString(rlo) + "a" + pdf).repeated(64) + zwsp + "b";
}

void TestBoundedText::bounds()
{
    QFETCH(QString, text);
    QFETCH(int, maxLength);
    QFETCH(QString, bounded);

    QCOMPARE(Base::boundedText(text, maxLength), bounded);
    // The result bounded again at the same length must come back unchanged.
    QCOMPARE(Base::boundedText(bounded, maxLength), bounded);
}

void TestBoundedText::hostileTextsStayWithinBounds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("kept"); // how the result starts, breaks taken out

    // 600 over 1 << 20 letters: 9 groups of 64 letters and a break take 585 units, then 14 letters
    // and the ellipsis fill the last 15, so 590 letters lead the result.
    const QString mib(1 << 20, 'a');
    QTest::newRow("message of 1 MiB of a") << mib << 600 << mib.left(590);
    const QString words = QStringLiteral("ab ").repeated((1 << 20) / 3);
    QTest::newRow("message of 1 MiB of short words") << words << 600 << words.left(597);
    const QString title(500000, 'T');
    QTest::newRow("title of 500,000 characters") << title << 150 << title.left(146);
    // The first break would come after 64 letters, so at 64 the cut keeps 63 letters and the
    // ellipsis.
    QTest::newRow("requirement of 200,000 letters") << QString(200000, 'v') << 64
                                                    << QString(63, 'v');
    const QString tags = QStringLiteral("<b>").repeated(50000);
    QTest::newRow("requirement of 50,000 <b>") << tags << 64 << tags.left(63);
    const QString manyWords = QStringLiteral("word ").repeated(300000);
    QTest::newRow("requirement of 300,000 words") << manyWords << 64 << manyWords.left(63);
    // At 32768 the length does not bind; only 30 marks survive, however many there were.
    QTest::newRow("30,000 marks on one letter") << "a" + marks(30000) << 32768 << "a" + marks(30);
    QTest::newRow("10,000 marks on one letter") << "a" + marks(10000) << 32768 << "a" + marks(30);
    const QString spread = ("a" + marks(20)).repeated(500);
    // 20 marks a letter is under the limit, so with breaks taken out all 10,500 characters stay.
    QTest::newRow("10,000 marks over 500 letters") << spread << 32768 << spread;

    QTest::newRow("20,000 skin-tone modifiers") << thumb + run(0x1F3FB, 20000) << 32768
                                                << thumb + run(0x1F3FB, 8);
    QTest::newRow("20,000 tag characters") << blackFlag + run(0xE0041, 20000) << 32768
                                           << blackFlag + run(0xE0041, 30);
    QTest::newRow("100,000 leading jamo") << run(0x1100, 100000) << 32768 << run(0x1100, 9);
    // Only the syllable is expected at the start; the row leaves open what follows it.
    QTest::newRow("20,000 vowel jamo after a syllable") << run(0xAC00, 1) + run(0x1160, 20000)
                                                        << 32768 << run(0xAC00, 1);
    QTest::newRow("20,000 prepended marks") << run(0x0600, 20000) + "1" << 32768
                                            << run(0x0600, 9) + "1";
    QTest::newRow("10,000 emoji joined") << man + (zwj + man).repeated(10000) << 32768
                                         << man + (zwj + man).repeated(8);
    const QString copyright = character(0x00A9);
    QTest::newRow("300 copyright signs joined") << (copyright + zwj).repeated(300) << 32768
                                                << copyright + (zwj + copyright).repeated(8);
    QTest::newRow("10,000 consonants joined by viramas")
        << QString::fromUcs4(U"\u0915\u094D").repeated(10000) << 32768
        << QString::fromUcs4(U"\u0915\u094D").repeated(9);
    QTest::newRow("20,000 spacing marks") << "a" + run(0x0903, 20000) << 32768
                                          << "a" + run(0x0903, 8);
    // Each override opened needs its closing within the 64, so fewer than half can open; the rows
    // expect 31 to lead the result.
    QTest::newRow("1,000 overrides in a short text") << QString(rlo).repeated(1000) + "x" << 64
                                                     << QString(rlo).repeated(31);
    // Same with isolates: 16383 openings lead the result.
    QTest::newRow("40,000 isolates") << QString(rli).repeated(40000) << 32768
                                     << QString(rli).repeated(16383);
    const QString mixed = (QString(rlo) + "a" + rli + "b" + pdf + man + zwj).repeated(20000);
    // Only the first five units are pinned down; the property checks carry the rest.
    QTest::newRow("overrides, isolates and joiners mixed") << mixed << 32768 << mixed.left(5);
}

// Whatever the text, the result keeps to the length, breaks its words, cuts the clusters Qt
// finds, closes its bidi controls, starts as the text does, and is bounded already.
void TestBoundedText::hostileTextsStayWithinBounds()
{
    QFETCH(QString, text);
    QFETCH(int, maxLength);
    QFETCH(QString, kept);

    const QString bounded = Base::boundedText(text, maxLength);
    const Measure m = measure(bounded);
    // The result keeps to maxLength in code points.
    QVERIFY2(m.characters <= maxLength, qPrintable(QString::number(m.characters)));
    QVERIFY2(m.longestWord <= TextBounds::maxWordLength, qPrintable(QString::number(m.longestWord)));
    // A run of prepended marks and its base: 2 more than the marks after a character.
    QVERIFY2(m.longestCluster <= TextBounds::maxMarks + 2,
             qPrintable(QString::number(m.longestCluster)));
    QVERIFY(m.directionsClosed);
    // Breaks are taken out before comparing, since kept is written without them.
    QVERIFY(QString(bounded).remove(zwsp).startsWith(kept));
    QCOMPARE(Base::boundedText(bounded, maxLength), bounded);
}

// For every character of the planes that hold pictographs, twenty-one of it joined by ZWJ:
// cut to nine where Qt lays them out as one cluster, whole where it can break them. The
// characters that extend a cluster by themselves, controls and marks have rows of their own.
void TestBoundedText::joinsAcrossJoinersWhereQtDoes()
{
    // Covers the first two planes; character turns each code point into a string.
    for (char32_t c = 0; c < 0x20000; ++c) {
        // The categories skipped are those the comment above names, plus surrogates, which are no
        // characters alone.
        switch (QChar::category(c)) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            continue;
        default:
            break;
        }
        const QString one = character(c);
        // A character that joins onto a letter before it extends clusters by itself and has rows
        // elsewhere.
        if (measure("a" + one).longestCluster > 1)
            continue;
        const QString text = one + (zwj + one).repeated(20);
        // 21 copies and 20 joiners are 41 code points; only when Qt takes all 41 as one cluster is
        // a cut expected.
        const bool oneCluster = measure(text).longestCluster == 41;
        // The cut keeps 9 copies and all 20 joiners, the last 12 of them bare.
        const QString expected =
            oneCluster ? one + (zwj + one).repeated(8) + QString(12, zwj) : text;
        // At 600 the length never binds, so only the cluster rules act.
        const QString bounded = Base::boundedText(text, 600);
        // QFAIL ends the sweep at the first mismatch and names that code point.
        if (bounded != expected)
            QFAIL(qPrintable(QStringLiteral("U+%1: Qt finds %2, the writer keeps %3 characters")
                                 .arg(unsigned(c), 4, 16, QChar('0'))
                                 .arg(oneCluster ? "one cluster" : "several")
                                 .arg(bounded.toUcs4().size())));
    }
}

// For every letter of the Indic blocks, and the dotted circle, twenty-one of it joined by each
// script's virama, with and without a zero-width joiner after it: a conjunct where Qt lays them
// out as one cluster, cut to nine consonants, whole where it can break them.
void TestBoundedText::joinsAfterViramasWhereQtDoes()
{
    // One virama per block; each is tried with every letter found below.
    const char32_t viramas[] = {0x094D, 0x09CD, 0x0A4D, 0x0ACD, 0x0B4D,
                                0x0BCD, 0x0C4D, 0x0CCD, 0x0D4D, 0x0DCA};
    // Starts with the dotted circle; the others are the code points from 0x0900 up to 0x0DFF that
    // are no marks and do not join a letter before them.
    std::vector<char32_t> letters{0x25CC};
    for (char32_t c = 0x0900; c < 0x0E00; ++c) {
        if (!QChar::isMark(c) && measure("a" + character(c)).longestCluster == 1)
            letters.push_back(c);
    }
    int conjuncts = 0;
    for (const char32_t virama : viramas) {
        for (const bool joiner : {false, true}) {
            const QString link = character(virama) + (joiner ? QString(zwj) : QString());
            for (const char32_t c : letters) {
                const QString one = character(c);
                const QString text = one + (link + one).repeated(20);
                // longestCluster counts code points and size counts UTF-16 units; everything here
                // is in the basic plane, so the two agree.
                const bool oneCluster = measure(text).longestCluster == text.size();
                // 8 consonants that take a width; the rest of the conjunct goes.
                const QString expected =
                    oneCluster ? one + (link + one).repeated(8) + link : text;
                // Counted for the check at the end.
                conjuncts += oneCluster ? 1 : 0;
                const QString bounded = Base::boundedText(text, 600);
                if (bounded != expected)
                    QFAIL(qPrintable(
                        QStringLiteral("U+%1 after U+%2%3: Qt finds %4, the writer keeps %5")
                            .arg(unsigned(c), 4, 16, QChar('0'))
                            .arg(unsigned(virama), 4, 16, QChar('0'))
                            .arg(joiner ? " and a joiner" : "")
                            .arg(oneCluster ? "one cluster" : "several")
                            .arg(bounded.toUcs4().size())));
            }
        }
    }
    // The comparison sees conjuncts at all.
    QVERIFY(conjuncts > 0);
}

QTEST_MAIN(TestBoundedText)
#include "tst_boundedtext.moc"
