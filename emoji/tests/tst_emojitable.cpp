/*
 * Checks the built emoji table against fixed facts: its size and index bounds, the bit layout of
 * the packed records, and contiguous texts in one pool. It also checks the 40-wide sprite grid,
 * the five tone variants after each toned base, the rules for U+FE0F, counts by kind, and the
 * Unicode 9.0 limit. The order of secondary-flagged entries and of flags is checked too.
 * Categories, the picker list of base entries and its clipped slices are checked against each
 * other. Many tests assume kEntries entries reached through Emoji::at, which returns null outside
 * the range.
 */
#include "emoji_table.h"

#include "emoji_data.h"
#include "units.h"

#include <QChar>
#include <QtTest>

#include <set>
#include <stdexcept>

namespace {

// Total entry count: valid indices are 0 to 2167, and Emoji::at(kEntries) must be null.
constexpr int kEntries = 2168;
constexpr ushort kVariationSelector = 0xFE0F;
constexpr ushort kJoiner = 0x200D;

// Takes no null check; callers pass only entries they know exist.
int indexOf(const Emoji::Entry* entry) {
    return static_cast<int>(entry - Emoji::at(0));
}

QVector<uint> codePoints(const Emoji::Entry* entry) {
    // toUcs4 joins surrogate pairs, so the checks below count and compare code points, not UTF-16
    // units.
    return entry->text.toUcs4();
}

bool isModifier(uint cp) {
    // The five skin-tone modifiers; a toned variant holds one of them.
    return cp >= 0x1F3FB && cp <= 0x1F3FF;
}

bool isRegionalIndicator(uint cp) {
    // The 26 regional indicators, A to Z, two of which make a flag.
    return cp >= 0x1F1E6 && cp <= 0x1F1FF;
}

// The selector-free key: two entries with the same core could not be told apart by a matcher that
// treats selectors as optional.
QString core(const QString& text) {
    QString result = text;
    result.remove(QChar(kVariationSelector));
    return result;
}

}  // namespace

class EmojiTableTest : public QObject {
    Q_OBJECT

private slots:
    void initTwiceKeepsTheTable();
    void outOfRangeIndicesGiveNull();
    void packedRecordsKeepTheirFormat();
    void textsLieInThePoolWithoutCopies();
    void spriteCellFollowsTheIndex();
    void tonedBasesAreFollowedByTheirFiveVariants();
    void textsFollowTheVariationSelectorRules();
    void compositionByKind();
    void codePointsBelongToUnicode9();
    void secondaryFlagsInTableOrder();
    void flagsInRegionCodeOrder();
    void indexedRows_data();
    void indexedRows();
    void categories_data();
    void categories();
    void outOfRangeCategoriesAreEmpty();
    void pickerListHoldsEveryBaseOnce();
    void pickerSlice_data();
    void pickerSlice();
    void pickerSliceRefusesANegativeCount();
};

void EmojiTableTest::initTwiceKeepsTheTable() {
    Emoji::Init();
    const Emoji::Entry* first = Emoji::at(0);
    const Emoji::Entry* last = Emoji::at(kEntries - 1);
    // A second Init must keep the same entries at the same addresses, so pointers taken earlier
    // stay valid.
    Emoji::Init();
    QCOMPARE(Emoji::at(0), first);
    QCOMPARE(Emoji::at(kEntries - 1), last);
    QVERIFY(Emoji::at(kEntries) == nullptr);
    QCOMPARE(units(first), units("D83D DE00"));
}

void EmojiTableTest::outOfRangeIndicesGiveNull() {
    QVERIFY(Emoji::at(-1) == nullptr);
    QVERIFY(Emoji::at(kEntries) == nullptr);
    // The integer extremes check that the range test holds at both ends of int.
    QVERIFY(Emoji::at(std::numeric_limits<int>::min()) == nullptr);
    QVERIFY(Emoji::at(std::numeric_limits<int>::max()) == nullptr);
}

void EmojiTableTest::packedRecordsKeepTheirFormat() {
    for (int i = 0; i < kEntries; ++i) {
        const Emoji::PackedEntry& p = Emoji::packedEntries[i];
        // baseIndex must fit in 12 bits, and length and column in 6 bits each. With 2168 entries
        // plus the "none" code of 0, 12 bits are enough, and columns only reach 39.
        QCOMPARE(p.baseIndex & 0xF000, 0);
        QCOMPARE(p.length & 0xC0, 0);
        QCOMPARE(p.column & 0xC0, 0);
        QCOMPARE(p.reserved, quint8{0});
        // Lengths are in UTF-16 units; the 11-unit rows 843 and 847 reach the upper bound.
        QVERIFY(p.length >= 1 && p.length <= 11);
    }
}

void EmojiTableTest::textsLieInThePoolWithoutCopies() {
    int position = 0;
    for (int i = 0; i < kEntries; ++i) {
        const Emoji::Entry* entry = Emoji::at(i);
        // Each text must start exactly where the one before it ended in the pool, so texts are
        // views into one pool in table order.
        QCOMPARE(text(entry), Emoji::textPool + position);
        position += entry->text.size();
    }
    // The running total equals the pool size, so the pool holds nothing beyond the texts.
    QCOMPARE(position, Emoji::kTextPoolSize);
}

void EmojiTableTest::spriteCellFollowsTheIndex() {
    for (int i = 0; i < kEntries; ++i) {
        // Cells fill rows of 40 in index order: entry 2167 is at column 2167 % 40 = 7, row 2167 /
        // 40 = 54.
        QCOMPARE(Emoji::at(i)->column, qint16(i % 40));
        QCOMPARE(Emoji::at(i)->row, qint16(i / 40));
    }
    QCOMPARE(Emoji::at(kEntries - 1)->column, qint16(7));
    QCOMPARE(Emoji::at(kEntries - 1)->row, qint16(54));
}

// A toned base has no base of its own and is followed by exactly five variants pointing back to
// it. Variant t inserts modifier 0x1F3FB + t right after the base's first code point, as rows 139
// and 140 show.
void EmojiTableTest::tonedBasesAreFollowedByTheirFiveVariants() {
    int bases = 0;
    int variants = 0;
    for (int i = 0; i < kEntries; ++i) {
        const Emoji::Entry* entry = Emoji::at(i);
        if (!entry->hasSkinTones)
            continue;
        ++bases;
        QVERIFY(entry->base == nullptr);
        const QVector<uint> baseText = codePoints(entry);
        for (uint tone = 0; tone < 5; ++tone) {
            const Emoji::Entry* variant = Emoji::at(i + 1 + int(tone));
            QVERIFY(variant);
            ++variants;
            QCOMPARE(variant->base, entry);
            QVERIFY(!variant->hasSkinTones && !variant->secondaryFlag);
            QVector<uint> expected = baseText;
            // Inserted at position 1, so in a joiner sequence the tone sits before any selector
            // and joiner, as in row 409.
            expected.insert(1, 0x1F3FB + tone);
            QCOMPARE(codePoints(variant), expected);
        }
    }
    QCOMPARE(bases, 147);
    int withBase = 0;
    for (int i = 0; i < kEntries; ++i)
        withBase += Emoji::at(i)->base != nullptr;
    // Only the counted variants may have a base: 147 bases times 5 gives 735 entries with a base
    // and no others.
    QCOMPARE(withBase, variants);
    QCOMPARE(variants, 735);
}

// No entry is a lone selector, none starts with one, and none has two in a row. No two entries
// share a core, so each input form can reach at most one entry.
void EmojiTableTest::textsFollowTheVariationSelectorRules() {
    std::set<QString> cores;
    for (int i = 0; i < kEntries; ++i) {
        const QVector<uint> cps = codePoints(Emoji::at(i));
        if (cps.size() == 1)
            QVERIFY2(cps[0] != kVariationSelector, qPrintable(QString::number(i)));
        QVERIFY(!cps.isEmpty() && cps.front() != kVariationSelector);
        QVERIFY2(cores.insert(core(Emoji::at(i)->text)).second,
                 "two entries share a text without U+FE0F");
        for (int k = 1; k < cps.size(); ++k)
            QVERIFY(!(cps[k] == kVariationSelector && cps[k - 1] == kVariationSelector));
    }
}

// Sorts each entry into one kind, testing for a joiner first, so toned joiner variants count as
// sequences rather than single variants. The totals add up to the whole table: 1072 + 390 + 102 +
// 345 + 12 + 247 = 2168.
void EmojiTableTest::compositionByKind() {
    int singles = 0, tonedSingles = 0, singleVariants = 0;
    int sequences = 0, tonedSequences = 0, sequenceVariants = 0;
    int keycaps = 0, flags = 0;
    for (int i = 0; i < kEntries; ++i) {
        const Emoji::Entry* entry = Emoji::at(i);
        const QVector<uint> cps = codePoints(entry);
        if (cps.contains(kJoiner)) {
            (entry->base ? sequenceVariants : sequences) += 1;
            tonedSequences += entry->hasSkinTones;
        } else if (cps.contains(0x20E3)) {
            ++keycaps;
            // A keycap is exactly three code points with the selector in the middle.
            QCOMPARE(cps.size(), 3);
            QCOMPARE(cps[1], uint(kVariationSelector));
        } else if (cps.size() == 2 && isRegionalIndicator(cps[0]) && isRegionalIndicator(cps[1])) {
            ++flags;
        } else if (cps.size() == 1) {
            ++singles;
            tonedSingles += entry->hasSkinTones;
        } else {
            // Anything left must be a single code point plus a modifier, that is, a tone variant
            // of a single.
            QVERIFY2(cps.size() == 2 && isModifier(cps[1]), qPrintable(QString::number(i)));
            ++singleVariants;
        }
    }
    QCOMPARE(singles, 1072);
    QCOMPARE(tonedSingles, 78);
    // Five variants per toned single: 78 times 5 is 390, just as 69 times 5 gives the 345 sequence
    // variants.
    QCOMPARE(singleVariants, 390);
    QCOMPARE(sequences, 102);
    QCOMPARE(tonedSequences, 69);
    QCOMPARE(sequenceVariants, 345);
    QCOMPARE(keycaps, 12);
    QCOMPARE(flags, 247);
}

void EmojiTableTest::codePointsBelongToUnicode9() {
    for (int i = 0; i < kEntries; ++i) {
        for (const uint cp : codePoints(Emoji::at(i))) {
            // Depends on the Unicode data of the Qt build in use: each code point must be assigned
            // and date from version 9.0 or earlier.
            QVERIFY2(QChar::unicodeVersion(cp) != QChar::Unicode_Unassigned &&
                         QChar::unicodeVersion(cp) <= QChar::Unicode_9_0,
                     qPrintable(QString::number(cp, 16)));
        }
    }
}

void EmojiTableTest::secondaryFlagsInTableOrder() {
    // The secondary-flagged entries in table order. There are 58 code points here, 12 zodiac signs
    // below and 61 after them, 131 in all.
    QVector<uint> expected = {
        0x263A,  0x2639, 0x2620, 0x270A, 0x270C, 0x261D, 0x270B, 0x270D, 0x1F575, 0x2602,
        0x2618,  0x2B50, 0x26A1, 0x2604, 0x2600, 0x26C5, 0x2601, 0x2603, 0x26C4,  0x2744,
        0x2614,  0x2615, 0x26BD, 0x26BE, 0x26F3, 0x1F3CB, 0x26F9, 0x1F3CC, 0x2708, 0x26F5,
        0x2693,  0x26FD, 0x26F2, 0x26FA, 0x26EA, 0x231A, 0x2328, 0x260E, 0x231B,  0x2696,
        0x2699,  0x2694, 0x26B0, 0x26B1, 0x2697, 0x2709, 0x2702, 0x2712, 0x270F,  0x2764,
        0x2763,  0x262E, 0x271D, 0x262A, 0x2638, 0x2721, 0x262F, 0x2626};
    for (uint zodiac = 0x2648; zodiac <= 0x2653; ++zodiac)
        expected.push_back(zodiac);
    expected += {
        0x269B, 0x2622, 0x2623, 0x1F21A, 0x2734, 0x3299, 0x3297, 0x1F170, 0x1F171, 0x1F17E,
        0x2B55, 0x26D4, 0x2668, 0x2757, 0x203C, 0x2049, 0x303D, 0x26A0, 0x269C, 0x267B,
        0x1F22F, 0x2747, 0x2733, 0x24C2, 0x267F, 0x1F17F, 0x2139, 0x25B6, 0x25C0, 0x27A1,
        0x2B05, 0x2B06, 0x2B07, 0x2197, 0x2198, 0x2199, 0x2196, 0x2195, 0x2194, 0x21AA,
        0x21A9, 0x2934, 0x2935, 0x2716, 0x2714, 0x2611, 0x26AA, 0x26AB, 0x25AA, 0x25AB,
        0x25FE, 0x25FD, 0x25FC, 0x25FB, 0x2B1B, 0x2B1C, 0x2660, 0x2663, 0x2665, 0x2666,
        0x1F004};
    QVector<uint> flagged;
    for (int i = 0; i < kEntries; ++i) {
        if (Emoji::at(i)->secondaryFlag) {
            // Only single-code-point entries may carry the secondary flag.
            QCOMPARE(codePoints(Emoji::at(i)).size(), 1);
            flagged.push_back(codePoints(Emoji::at(i)).front());
        }
    }
    QCOMPARE(expected.size(), 131);
    QCOMPARE(flagged, expected);
}

void EmojiTableTest::flagsInRegionCodeOrder() {
    const QStringList expected = QStringLiteral(
        "AF AX AL DZ AS AD AO AI AQ AG AR AM AW AU AT AZ BS BH BD BB BY BE BZ BJ BM BT BO BA BW "
        "BR IO VG BN BG BF BI KH CM CA IC CV BQ KY CF TD CL CN CX CC CO KM CG CD CK CR CI HR CU "
        "CW CY CZ DK DJ DM DO EC EG SV GQ ER EE ET EU FK FO FJ FI FR GF PF TF GA GM GE DE GH GI "
        "GR GL GD GP GU GT GG GN GW GY HT HN HK HU IS IN ID IR IQ IE IM IL IT JM JP JE JO KZ KE "
        "KI XK KW KG LA LV LB LS LR LY LI LT LU MO MK MG MW MY MV ML MT MH MQ MR MU YT MX FM MD "
        "MC MN ME MS MA MZ MM NA NR NP NL NC NZ NI NE NG NU NF KP MP NO OM PK PW PS PA PG PY PE "
        "PH PN PL PT PR QA RE RO RU RW WS SM ST SA SN RS SC SL SG SX SK SI GS SB SO ZA KR SS ES "
        "LK BL SH KN LC PM VC SD SR SZ SE CH SY TW TJ TZ TH TL TG TK TO TT TN TR TM TC TV VI UG "
        "UA AE GB US UY UZ VU VA VE VN WF EH YE ZM ZW").split(QLatin1Char(' '));
    QStringList found;
    int first = -1, last = -1;
    for (int i = 0; i < kEntries; ++i) {
        const QVector<uint> cps = codePoints(Emoji::at(i));
        if (cps.size() != 2 || !isRegionalIndicator(cps[0]))
            continue;
        // Turns the two indicators back into letters by their offset from 0x1F1E6: row 1920 holds
        // 0x1F1E6 and 0x1F1EB, giving "AF", the first code expected.
        found << QString(QChar('A' + int(cps[0] - 0x1F1E6))) + QChar('A' + int(cps[1] - 0x1F1E6));
        first = first < 0 ? i : first;
        last = i;
    }
    QCOMPARE(found, expected);
    // The flags start at entry 1920 and run to the last entry of the table.
    QCOMPARE(first, 1920);
    QCOMPARE(last, kEntries - 1);
}

void EmojiTableTest::indexedRows_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("secondary");
    QTest::addColumn<bool>("skinTones");
    // Base index plus one, with 0 for no base, the same encoding packed records use: row 97 has
    // base 97, meaning entry 96.
    QTest::addColumn<int>("baseIndex");

    // Each row is named by its index so a failure points straight at the entry.
    const auto row = [](int index, const char* text, bool secondary, bool tones, int base) {
        QTest::addRow("%d", index) << index << QString::fromLatin1(text) << secondary << tones
                                   << base;
    };
    row(0, "D83D DE00", false, false, 0);
    row(1, "D83D DE03", false, false, 0);
    row(8, "263A", true, false, 0);
    row(96, "D83D DC50", false, true, 0);
    row(97, "D83D DC50 D83C DFFB", false, false, 97);
    row(101, "D83D DC50 D83C DFFF", false, false, 97);
    row(121, "D83D DC4D", false, true, 0);
    row(124, "D83D DC4D D83C DFFD", false, false, 122);
    row(139, "270A", true, true, 0);
    row(140, "270A D83C DFFB", false, false, 140);
    row(318, "D83D DC68", false, true, 0);
    row(408, "D83D DD75 FE0F 200D 2640 FE0F", false, true, 0);
    row(409, "D83D DD75 D83C DFFB FE0F 200D 2640 FE0F", false, false, 409);
    row(414, "D83D DD75", true, true, 0);
    row(843, "D83D DC69 200D 2764 FE0F 200D D83D DC8B 200D D83D DC69", false, false, 0);
    row(847, "D83D DC68 200D D83D DC69 200D D83D DC67 200D D83D DC66", false, false, 0);
    row(860, "D83D DC69 200D D83D DC66", false, false, 0);
    row(1643, "2764", true, false, 0);
    row(1782, "0030 FE0F 20E3", false, false, 0);
    row(1791, "0039 FE0F 20E3", false, false, 0);
    row(1794, "0023 FE0F 20E3", false, false, 0);
    row(1795, "002A FE0F 20E3", false, false, 0);
    row(1919, "D83C DFF3 FE0F 200D D83C DF08", false, false, 0);
    row(1920, "D83C DDE6 D83C DDEB", false, false, 0);
    row(2167, "D83C DDFF D83C DDFC", false, false, 0);
    // The emoji that the emoticons stand for.
    const std::pair<int, const char*> emoticonTargets[] = {
        {33, "D83D DE14"}, {14, "D83D DE0C"}, {15, "D83D DE0D"}, {52, "D83D DE32"},
        {54, "D83D DE33"}, {58, "D83D DE22"}, {41, "D83D DE29"}, {32, "D83D DE1E"},
        {9, "D83D DE0A"},  {19, "D83D DE1A"}, {20, "D83D DE0B"}, {72, "D83D DE37"},
        {30, "D83D DE0F"}, {61, "D83D DE2D"}, {56, "D83D DE28"}, {46, "D83D DE10"},
        {13, "D83D DE09"}, {21, "D83D DE1C"}, {57, "D83D DE30"}, {43, "D83D DE20"},
        {44, "D83D DE21"}, {27, "D83D DE0E"}, {10, "D83D DE07"}, {4, "D83D DE06"},
        {75, "D83D DE08"}};
    for (const auto& [index, text] : emoticonTargets)
        row(index, text, false, false, 0);
}

void EmojiTableTest::indexedRows() {
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(bool, secondary);
    QFETCH(bool, skinTones);
    QFETCH(int, baseIndex);

    const Emoji::Entry* entry = Emoji::at(index);
    QVERIFY(entry);
    QCOMPARE(units(entry), units(text));
    QCOMPARE(entry->secondaryFlag, secondary);
    QCOMPARE(entry->hasSkinTones, skinTones);
    // Re-encodes the base pointer as index plus one so it can be compared to the packed field
    // below.
    QCOMPARE(entry->base ? indexOf(entry->base) + 1 : 0, baseIndex);
    QCOMPARE(int(Emoji::packedEntries[index].baseIndex), baseIndex);
}

void EmojiTableTest::categories_data() {
    QTest::addColumn<int>("category");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("firstEntry");
    QTest::addColumn<int>("lastEntry");
    QTest::addColumn<QString>("firstText");
    QTest::addColumn<QString>("lastText");
    QTest::addColumn<int>("tonedBases");

    // size counts bases only, while the entry range also holds each toned base's five variants:
    // 291 + 5 × 121 = 896 = 895 − 0 + 1.
    QTest::newRow("faces and people") << 0 << 291 << 0 << 895 << "D83D DE00" << "2602" << 121;
    QTest::newRow("nature") << 1 << 159 << 896 << 1054 << "D83D DC36" << "2614" << 0;
    QTest::newRow("food") << 2 << 86 << 1055 << 1140 << "D83C DF4F" << "D83C DF7D" << 0;
    QTest::newRow("activity") << 3 << 80 << 1141 << 1345 << "26BD" << "D83C DFB0" << 25;
    QTest::newRow("travel") << 4 << 119 << 1346 << 1464 << "D83D DE97" << "D83C DF01" << 0;
    QTest::newRow("objects") << 5 << 173 << 1465 << 1642 << "231A" << "D83D DD13" << 1;
    QTest::newRow("symbols and flags")
        << 6 << 525 << 1643 << 2167 << "2764" << "D83C DDFF D83C DDFC" << 0;
}

void EmojiTableTest::categories() {
    QFETCH(int, category);
    QFETCH(int, size);
    QFETCH(int, firstEntry);
    QFETCH(int, lastEntry);
    QFETCH(QString, firstText);
    QFETCH(QString, lastText);
    QFETCH(int, tonedBases);

    QCOMPARE(Emoji::categorySize(category), size);
    const std::vector<const Emoji::Entry*> list = Emoji::category(category);
    QCOMPARE(int(list.size()), size);
    QCOMPARE(indexOf(list.front()), firstEntry);
    QCOMPARE(indexOf(list.back()), lastEntry);
    QCOMPARE(units(list.front()), units(firstText));
    QCOMPARE(units(list.back()), units(lastText));
    int toned = 0;
    for (const Emoji::Entry* entry : list)
        toned += entry->hasSkinTones;
    QCOMPARE(toned, tonedBases);
    // The entry range holds the bases and their variants, nothing else.
    QCOMPARE(lastEntry - firstEntry + 1, size + 5 * tonedBases);
    // A second call must return the same list.
    QCOMPARE(Emoji::category(category), list);
}

void EmojiTableTest::outOfRangeCategoriesAreEmpty() {
    // Negative, past-the-end and extreme categories all give size 0 and an empty list.
    for (const int category : {-1, 7, std::numeric_limits<int>::min()}) {
        QCOMPARE(Emoji::categorySize(category), 0);
        QVERIFY(Emoji::category(category).empty());
    }
    int sum = 0;
    for (int c = 0; c < 7; ++c)
        sum += Emoji::categorySize(c);
    // The seven sizes sum to 1433, the 2168 entries minus the 735 tone variants.
    QCOMPARE(sum, 1433);
}

void EmojiTableTest::pickerListHoldsEveryBaseOnce() {
    const std::vector<const Emoji::Entry*> all = Emoji::all();
    std::vector<const Emoji::Entry*> bases;
    for (int i = 0; i < kEntries; ++i) {
        if (!Emoji::at(i)->base)
            bases.push_back(Emoji::at(i));
    }
    // The picker list is every entry with no base, in table order.
    QCOMPARE(all, bases);
    QCOMPARE(int(all.size()), 1433);
    std::vector<const Emoji::Entry*> joined;
    for (int c = 0; c < 7; ++c) {
        const auto list = Emoji::category(c);
        joined.insert(joined.end(), list.begin(), list.end());
    }
    // Joining categories 0 to 6 in order must rebuild the picker list exactly, so they split it
    // with no gaps or overlaps.
    QCOMPARE(joined, all);
}

void EmojiTableTest::pickerSlice_data() {
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("firstPosition");
    QTest::addColumn<int>("size");

    // Slices are clipped to the 1433-entry list: offset 1430 with count 10 gives the last 3
    // entries.
    QTest::newRow("inside") << 291 << 159 << 291 << 159;
    QTest::newRow("cut at the end") << 1430 << 10 << 1430 << 3;
    QTest::newRow("at the end") << 1433 << 5 << 0 << 0;
    QTest::newRow("beyond the end") << 2000 << 1 << 0 << 0;
    // A negative offset is counted from position 0 with the count cut by the part before it: -5
    // with 10 gives positions 0 to 4.
    QTest::newRow("negative offset, partly before") << -5 << 10 << 0 << 5;
    QTest::newRow("negative offset, reaching the end") << -5 << 2000 << 0 << 1433;
    QTest::newRow("negative offset, all before") << -5 << 5 << 0 << 0;
    // Empty results use firstPosition 0 so that the expected range can be built from all() without
    // leaving it.
    QTest::newRow("zero count") << 10 << 0 << 0 << 0;
    QTest::newRow("whole list") << 0 << 1433 << 0 << 1433;
}

void EmojiTableTest::pickerSlice() {
    QFETCH(int, offset);
    QFETCH(int, count);
    QFETCH(int, firstPosition);
    QFETCH(int, size);

    const std::vector<const Emoji::Entry*> all = Emoji::all();
    const std::vector<const Emoji::Entry*> slice = Emoji::pickerSlice(offset, count);
    // The expected slice is cut straight from all(), so a slice must be the same pointers in the
    // same order.
    const std::vector<const Emoji::Entry*> expected(all.begin() + firstPosition,
                                                    all.begin() + firstPosition + size);
    QCOMPARE(slice, expected);
}

void EmojiTableTest::pickerSliceRefusesANegativeCount() {
    // A negative count throws std::length_error whatever the offset; clipping a negative offset
    // does not avoid it.
    QVERIFY_EXCEPTION_THROWN((void)Emoji::pickerSlice(0, -1), std::length_error);
    QVERIFY_EXCEPTION_THROWN((void)Emoji::pickerSlice(-5, -1), std::length_error);
}

QTEST_GUILESS_MAIN(EmojiTableTest)
#include "tst_emojitable.moc"
