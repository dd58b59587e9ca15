#include "emoji_matcher.h"

#include "reference_matcher.h"
#include "units.h"

#include <QtTest>

#include <memory>
#include <random>

// The matchers against the plain reference over random input built from the units that
// matter: pieces of table texts, selectors, joiners, modifiers, lone surrogates, ASCII and
// CJK. Inputs live in exact-size heap buffers so that AddressSanitizer sees any overread.
class EmojiReferenceTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void matchSequenceAgreesWithReference();
    void splitAgreesWithReferenceOnRandomBytes();

private:
    std::vector<ushort> vocabulary_;
    std::unique_ptr<ReferenceMatcher> reference_;
};

void EmojiReferenceTest::initTestCase() {
    reference_ = std::make_unique<ReferenceMatcher>();
    vocabulary_ = {0xFE0F, 0xFE0F, 0x200D, 0x200D, 0xD83C, 0xDFFB, 0xDFFF, 0xD83D, 0xDE00,
                   0xDC00, 0xDBFF, 0xDFFF, 0x0023, 0x0031, 0x20E3, 0x0041, 0x4E2D, 0x2764};
    // Every unit that occurs in some text, so random strings often spell real sequences.
    for (int i = 0; const Emoji::Entry* entry = Emoji::at(i); i += 7)
        vocabulary_.insert(vocabulary_.end(), text(entry), text(entry) + entry->text.size());
}

void EmojiReferenceTest::matchSequenceAgreesWithReference() {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<size_t> pick(0, vocabulary_.size() - 1);
    std::uniform_int_distribution<int> entryPick(0, 2167);
    std::uniform_int_distribution<int> size(0, 40);
    for (int round = 0; round < 20000; ++round) {
        std::vector<ushort> input;
        const int n = size(random);
        while (int(input.size()) < n) {
            // Half the time a whole table text, so that long matches get exercised too.
            if (random() % 2) {
                input.push_back(vocabulary_[pick(random)]);
            } else {
                const Emoji::Entry* entry = Emoji::at(entryPick(random));
                input.insert(input.end(), text(entry), text(entry) + entry->text.size());
            }
        }
        auto buffer = std::make_unique<ushort[]>(std::max<size_t>(input.size(), 1));
        std::copy(input.begin(), input.end(), buffer.get());
        const ushort* const end = buffer.get() + input.size();
        for (const ushort* p = buffer.get(); p <= end; ++p) {
            int length = -1;
            int expectedLength = -1;
            const Emoji::Entry* got = Emoji::matchSequence(p, end, &length);
            const Emoji::Entry* expected = reference_->match(p, end, &expectedLength);
            if (got != expected || length != expectedLength)
                QFAIL(qPrintable(QStringLiteral("round %1 offset %2 differs")
                                     .arg(round)
                                     .arg(p - buffer.get())));
            QVERIFY(length == -1 || (length >= 1 && length <= 22 && length <= end - p));
        }
    }
}

void EmojiReferenceTest::splitAgreesWithReferenceOnRandomBytes() {
    std::mt19937 random(77);
    // UTF-8 of emoji pieces mixed with bytes that make malformed sequences.
    const std::vector<std::string> pieces = {
        "\xf0\x9f",  "\x98\x80", "\xf0\x9f\x91\x8d", "\xf0\x9f\x8f\xbd", "\xe2\x80\x8d",
        "\xef\xb8\x8f", "\xe2\x99\x80", "\xf0\x9f\x87\xba", "\xf0\x9f\x87\xb8", "#", "1",
        "\xe2\x83\xa3", "\xed\xa0\xbd", "\xff", "\xc0", "\x80", "a", "\xe4\xb8\xad", "\xf4\x90"};
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        const int n = int(random() % 30);
        for (int i = 0; i < n; ++i)
            text += pieces[pick(random)];
        QCOMPARE(Emoji::split(text), reference_->split(text));
    }
}

QTEST_GUILESS_MAIN(EmojiReferenceTest)
#include "tst_emojireference.moc"
