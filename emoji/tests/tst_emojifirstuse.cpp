#include "emoji_matcher.h"

#include <QtTest>

#include <atomic>
#include <thread>

// Nothing here calls Emoji::Init: the table must build itself on first use, once, even when
// that first use comes from several threads at the same moment.
class EmojiFirstUseTest : public QObject {
    Q_OBJECT

private slots:
    void concurrentFirstUseWithoutInit();
};

void EmojiFirstUseTest::concurrentFirstUseWithoutInit() {
    // Grinning face, a letter, thumbs up with medium skin tone, heavy black heart.
    const std::string text = "\xf0\x9f\x98\x80" "a\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd\xe2\x9d\xa4";
    const ushort keycap[] = {0x0023, 0xFE0F, 0x20E3};
    const ushort emoticon[] = {'<', '3'};

    struct Result {
        std::vector<std::string> split;
        const Emoji::Entry* keycap = nullptr;
        const Emoji::Entry* emoticon = nullptr;
        const Emoji::Entry* first = nullptr;
        std::vector<const Emoji::Entry*> faces;
    };
    constexpr int kThreads = 8;
    std::vector<Result> results(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ++ready;
            while (ready.load() < kThreads) {
            }
            Result& r = results[t];
            // Each thread starts with a different operation to race the builds.
            switch (t % 4) {
            case 0: r.split = Emoji::split(text); break;
            case 1: r.keycap = Emoji::matchSequence(keycap, keycap + 3, nullptr); break;
            case 2: r.emoticon = Emoji::matchEmoticon(emoticon, emoticon + 2, nullptr); break;
            case 3: r.faces = Emoji::category(0); break;
            }
            r.split = Emoji::split(text);
            r.keycap = Emoji::matchSequence(keycap, keycap + 3, nullptr);
            r.emoticon = Emoji::matchEmoticon(emoticon, emoticon + 2, nullptr);
            r.first = Emoji::at(0);
            r.faces = Emoji::category(0);
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    const std::vector<std::string> expectedSplit = {
        Emoji::at(0)->text.toUtf8().toStdString(), Emoji::at(124)->text.toUtf8().toStdString(),
        Emoji::at(1643)->text.toUtf8().toStdString()};
    for (const Result& r : results) {
        QCOMPARE(r.split, expectedSplit);
        QCOMPARE(r.keycap, Emoji::at(1794));
        QCOMPARE(r.emoticon, Emoji::at(1643));
        QVERIFY(r.first);
        QCOMPARE(r.first->text, QString::fromUtf8("\xf0\x9f\x98\x80"));
        QCOMPARE(r.faces, Emoji::category(0));
        QCOMPARE(r.faces.size(), size_t{291});
    }
}

QTEST_GUILESS_MAIN(EmojiFirstUseTest)
#include "tst_emojifirstuse.moc"
