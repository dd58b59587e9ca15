/*
 * Data-driven checks of Emoji::matchSequence, Emoji::matchEmoticon and Emoji::split against fixed
 * table indices. Each matcher input is copied into an exact-size heap buffer, so an overread
 * becomes a sanitizer error instead of a silent pass. Each match is also run with a null length
 * pointer, and the entry must come out the same. everyInputFormMatchesItsEntry runs over every
 * entry and every placement of U+FE0F after its units.
 */
#include "emoji_matcher.h"

#include "units.h"

#include <QtTest>

#include <memory>

namespace {

// Negative, so no real match length can equal it; a row expecting no match sees this value only if
// the out-parameter was left unwritten.
constexpr int kUntouched = -7;

// An exact-size heap copy, so that a read past the end is caught by AddressSanitizer.
std::unique_ptr<ushort[]> heapCopy(const QVector<ushort>& input) {
    // Never asks for a zero-length array; an empty input still passes begin == end, so the extra
    // element is never read.
    auto copy = std::make_unique<ushort[]>(std::max(input.size(), 1));
    std::copy(input.begin(), input.end(), copy.get());
    return copy;
}

int indexOf(const Emoji::Entry* entry) {
    // -1 stands for no match, the same code the index columns use.
    return entry ? static_cast<int>(entry - Emoji::at(0)) : -1;
}

std::string utf8(const Emoji::Entry* entry) {
    // The entry's stored text, so any U+FE0F it holds is part of the expected string.
    return entry->text.toUtf8().toStdString();
}

// Every way of writing `core` with an optional U+FE0F after each unit.
QVector<QVector<ushort>> inputForms(const QVector<ushort>& core) {
    QVector<QVector<ushort>> forms;
    // Bit i of mask puts a selector after unit i, giving 2^n forms: for core {A, B}, masks 0 to 3
    // give A B, A FE0F B, A B FE0F and A FE0F B FE0F.
    for (uint mask = 0; mask < (1u << core.size()); ++mask) {
        QVector<ushort> form;
        for (int i = 0; i < core.size(); ++i) {
            form.push_back(core[i]);
            if (mask & (1u << i))
                form.push_back(0xFE0F);
        }
        forms.push_back(form);
    }
    return forms;
}

}  // namespace

class EmojiMatcherTest : public QObject {
    Q_OBJECT

private slots:
    void matchSequence_data();
    void matchSequence();
    void everyInputFormMatchesItsEntry();
    void matchEmoticon_data();
    void matchEmoticon();
    void split_data();
    void split();
};

void EmojiMatcherTest::matchSequence_data() {
    QTest::addColumn<QString>("input");
    // length counts every unit consumed, selectors included.
    QTest::addColumn<int>("index");  // -1: no match
    QTest::addColumn<int>("length");

    QTest::newRow("empty") << "" << -1 << 0;
    QTest::newRow("keycap") << "0023 FE0F 20E3" << 1794 << 3;
    QTest::newRow("keycap without selector") << "0023 20E3" << 1794 << 2;
    QTest::newRow("keycap with trailing selector") << "0023 FE0F 20E3 FE0F" << 1794 << 4;
    QTest::newRow("keycap base alone") << "0023" << -1 << 0;
    // The base and selector alone are no entry, and no shorter prefix matches.
    QTest::newRow("keycap base and selector") << "0023 FE0F" << -1 << 0;
    QTest::newRow("digit then letter") << "0031 0041" << -1 << 0;
    QTest::newRow("single") << "263A" << 8 << 1;
    QTest::newRow("single with selector") << "263A FE0F" << 8 << 2;
    // Only one selector is taken after a unit, so the second one is not counted: length is 2, not
    // 3.
    QTest::newRow("second selector not taken") << "263A FE0F FE0F" << 8 << 2;
    QTest::newRow("toned variant") << "270A D83C DFFB" << 140 << 3;
    QTest::newRow("toned with selectors") << "270A FE0F D83C DFFB FE0F" << 140 << 5;
    // When the longer text is cut off, the longest prefix that is an entry wins: the base alone, 1
    // unit.
    QTest::newRow("modifier cut by the end") << "270A D83C" << 139 << 1;
    QTest::newRow("no modifier after base") << "270A D83C DC00" << 139 << 1;
    QTest::newRow("last tone") << "D83D DC50 D83C DFFF" << 101 << 4;
    QTest::newRow("joiner sequence without selectors") << "D83D DD75 200D 2640" << 408 << 4;
    QTest::newRow("joiner sequence as stored") << "D83D DD75 FE0F 200D 2640 FE0F" << 408 << 6;
    // The joiner at the end is not part of any entry here, so only the first two units are taken.
    QTest::newRow("joiner sequence cut after joiner") << "D83D DD75 200D" << 414 << 2;
    // The stored text has a selector after the tone, and the input omits it; selectors are
    // optional wherever they fall.
    QTest::newRow("toned joiner, standard form")
        << "D83D DD75 D83C DFFB 200D 2640 FE0F" << 409 << 7;
    QTest::newRow("toned joiner as stored")
        << "D83D DD75 D83C DFFB FE0F 200D 2640 FE0F" << 409 << 8;
    QTest::newRow("family of four")
        << "D83D DC68 200D D83D DC69 200D D83D DC67 200D D83D DC66" << 847 << 11;
    // No table text covers the whole run, so the first person alone matches, 2 units.
    QTest::newRow("family not in the table")
        << "D83D DC68 200D D83D DC69 200D D83D DC66" << 318 << 2;
    QTest::newRow("two women kissing")
        << "D83D DC69 200D 2764 200D D83D DC8B 200D D83D DC69" << 843 << 10;
    // Only the first full pair of indicators is taken; the third half is left for a later call.
    QTest::newRow("flag then half a flag") << "D83C DDFA D83C DDF8 D83C DDE9" << 2156 << 4;
    QTest::newRow("half a flag") << "D83C DDFA" << -1 << 0;
    // Matching works on units, so a selector between the two halves of a pair is skipped like any
    // other: 3 units give entry 0.
    QTest::newRow("selector inside a surrogate pair") << "D83D FE0F DE00" << 0 << 3;
    // A selector is accepted only after a unit, so input that starts with one matches nothing.
    QTest::newRow("leading selector") << "FE0F 263A" << -1 << 0;
    QTest::newRow("lone low surrogate") << "DE00" << -1 << 0;
    QTest::newRow("lone high surrogate") << "D83D" << -1 << 0;
    QTest::newRow("high surrogate then letter") << "D83D 0061" << -1 << 0;
    QTest::newRow("ascii") << "0061 0062" << -1 << 0;
    QTest::newRow("cjk") << "4E2D 6587" << -1 << 0;
    QTest::newRow("rainbow flag without selector") << "D83C DFF3 200D D83C DF08" << 1919 << 5;
    // The trailing joiner is not consumed; the match stops after the selector at 3 units.
    QTest::newRow("white flag then joiner and end") << "D83C DFF3 FE0F 200D" << 1915 << 3;
}

void EmojiMatcherTest::matchSequence() {
    QFETCH(QString, input);
    QFETCH(int, index);
    QFETCH(int, length);

    const QVector<ushort> in = units(input);
    const auto buffer = heapCopy(in);
    const ushort* const begin = buffer.get();
    int got = kUntouched;
    const Emoji::Entry* entry = Emoji::matchSequence(begin, begin + in.size(), &got);
    QCOMPARE(indexOf(entry), index);
    // On a miss, got must still hold kUntouched, which shows the length is written only on a
    // match.
    QCOMPARE(got, index < 0 ? kUntouched : length);
    // A null length pointer must be accepted and must not change which entry is found.
    QCOMPARE(Emoji::matchSequence(begin, begin + in.size(), nullptr), entry);
}

// Each entry must be found, using all of the input, by each way of writing its text with or
// without a selector after each unit.
void EmojiMatcherTest::everyInputFormMatchesItsEntry() {
    for (int i = 0; const Emoji::Entry* entry = Emoji::at(i); ++i) {
        QVector<ushort> core = units(entry);
        // Strips the stored selectors so that inputForms can put them back in every combination,
        // including the stored one.
        core.removeAll(0xFE0F);
        for (const QVector<ushort>& form : inputForms(core)) {
            const auto buffer = heapCopy(form);
            int length = kUntouched;
            const Emoji::Entry* found =
                Emoji::matchSequence(buffer.get(), buffer.get() + form.size(), &length);
            // QFAIL inside the loop names the failing entry and form size, which a bare QCOMPARE
            // would not.
            if (found != entry || length != form.size())
                QFAIL(qPrintable(QStringLiteral("entry %1 not matched by a form of %2 units")
                                     .arg(i)
                                     .arg(form.size())));
        }
    }
}

void EmojiMatcherTest::matchEmoticon_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("length");

    // Emoticons are matched only at the start of the input, case-sensitively, and the longest one
    // wins.
    QTest::newRow("empty") << "" << -1 << 0;
    // The input spells both a two-unit and a three-unit emoticon; the three-unit one wins.
    QTest::newRow("longer of two") << ">((" << 44 << 3;
    QTest::newRow("shorter of two") << ">(a" << 43 << 2;
    // The start of a longer emoticon matches nothing unless it is an emoticon in its own right.
    QTest::newRow("cut three-character emoticon") << ":(" << -1 << 0;
    QTest::newRow("cut relieved face") << "3-" << -1 << 0;
    QTest::newRow("smile before a letter") << ":-)a" << 9 << 3;
    QTest::newRow("case matters") << "xd" << -1 << 0;
    QTest::newRow("laughing") << "xD" << 4 << 2;
    QTest::newRow("heart") << "<3" << 1643 << 2;
    QTest::newRow("halo") << "O:)" << 10 << 3;
    QTest::newRow("horns") << "}:)" << 75 << 3;
    QTest::newRow("not at the start") << " :-)" << -1 << 0;
}

void EmojiMatcherTest::matchEmoticon() {
    QFETCH(QString, input);
    QFETCH(int, index);
    QFETCH(int, length);

    // Rows hold the emoticon characters themselves, so their UTF-16 units are used as they are,
    // not parsed as hex.
    const QVector<ushort> in(input.utf16(), input.utf16() + input.size());
    const auto buffer = heapCopy(in);
    int got = kUntouched;
    const Emoji::Entry* entry = Emoji::matchEmoticon(buffer.get(), buffer.get() + in.size(), &got);
    QCOMPARE(indexOf(entry), index);
    QCOMPARE(got, index < 0 ? kUntouched : length);
    QCOMPARE(Emoji::matchEmoticon(buffer.get(), buffer.get() + in.size(), nullptr), entry);
}

void EmojiMatcherTest::split_data() {
    QTest::addColumn<QByteArray>("text");
    // Expected results are table indices; split yields the stored texts of those entries in text
    // order.
    QTest::addColumn<QVector<int>>("entries");

    QTest::newRow("empty") << QByteArray() << QVector<int>{};
    QTest::newRow("no emoji") << QByteArray("plain text, 12 # * and \xe4\xb8\xad\xe6\x96\x87")
                              << QVector<int>{};
    // The input's selector is consumed with the emoji before it, and entry 8's stored text has
    // none, so no separate selector shows up.
    QTest::newRow("selector not in the result") << QByteArray("a\xe2\x98\xba\xef\xb8\x8f" "b")
                                                << QVector<int>{8};
    // After the longest matching prefix, an unmatched unit is skipped and matching resumes, so one
    // unknown run can yield two entries.
    QTest::newRow("family the table lacks")
        << QByteArray("\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa6")
        << QVector<int>{318, 860};
    QTest::newRow("toned and plain thumbs up")
        << QByteArray("\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd \xf0\x9f\x91\x8d")
        << QVector<int>{124, 121};
    // The input has no selectors, but the result is entry 408's stored text, which has them.
    QTest::newRow("selectors restored")
        << QByteArray("\xf0\x9f\x95\xb5\xe2\x80\x8d\xe2\x99\x80") << QVector<int>{408};
    QTest::newRow("repeated, in text order")
        << QByteArray("x\xf0\x9f\x98\x80y\xe2\x9d\xa4z\xf0\x9f\x98\x80")
        << QVector<int>{0, 1643, 0};
    // A digit not followed by the keycap unit matches nothing, so only the second digit's keycap
    // is found.
    QTest::newRow("keycap after a digit") << QByteArray("12\xe2\x83\xa3") << QVector<int>{1784};
    QTest::newRow("flags back to back")
        << QByteArray("\xf0\x9f\x87\xba\xf0\x9f\x87\xb8\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa")
        << QVector<int>{2156, 2004};
    // A regional indicator left without a partner yields no entry.
    QTest::newRow("odd regional indicator")
        << QByteArray("\xf0\x9f\x87\xba\xf0\x9f\x87\xb8\xf0\x9f\x87\xa9")
        << QVector<int>{2156};
    // Ill-formed byte runs around the valid emoji produce no entries and do not stop it being
    // found.
    QTest::newRow("malformed bytes dropped")
        << QByteArray("\xff\xf0\x9f\x98\xc0\x80\xed\xa0\xbd\xf0\x9f\x98\x80\xe2\x98")
        << QVector<int>{0};
    QTest::newRow("emoji cut at the end") << QByteArray("a\xf0\x9f\x98") << QVector<int>{};
}

void EmojiMatcherTest::split() {
    QFETCH(QByteArray, text);
    QFETCH(QVector<int>, entries);

    std::vector<std::string> expected;
    for (const int index : entries)
        expected.push_back(utf8(Emoji::at(index)));
    // Whole vectors are compared, so order and repeats count as well as content.
    QCOMPARE(Emoji::split(text.toStdString()), expected);
}

QTEST_GUILESS_MAIN(EmojiMatcherTest)
#include "tst_emojimatcher.moc"
