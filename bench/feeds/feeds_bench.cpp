// Hostile feeds and notes against ordinary ones of the same size: the time per byte must stay
// the same as the input grows (the reported complexity is O(N)). Run a Release build:
// build/bench/feeds/feeds_bench
#include "feedback/message.h"
#include "softwareupdate/appcast.h"
#include "softwareupdate/releasenotes.h"

#include <QString>

#include <benchmark/benchmark.h>

namespace {

// Times sanitizeNoteHtml on `piece` repeated range(0) times; the note is built once, before the
// timed loop.
void sanitize(benchmark::State &state, const QString &piece)
{
    const QString note = piece.repeated(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(SoftwareUpdate::sanitizeNoteHtml(note));
    // N is the repetition count, not bytes, so a longer piece only changes the constant of the
    // fitted curve.
    state.SetComplexityN(state.range(0));
}

void ampersands(benchmark::State &state)
{
    sanitize(state, QStringLiteral("&"));
}

void unmatchedClosingTags(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    // n opening b tags followed by n closing i tags, none of which closes an open tag; n = 1024
    // gives 3072 + 4096 = 7168 characters.
    const QString note = QStringLiteral("<b>").repeated(n) + QStringLiteral("</i>").repeated(n);
    for (auto _ : state)
        benchmark::DoNotOptimize(SoftwareUpdate::sanitizeNoteHtml(note));
    state.SetComplexityN(n);
}

void ordinaryNotes(benchmark::State &state)
{
    // A paragraph with an entity, bold text and a link: the ordinary baseline whose time per
    // repetition the hostile notes are compared against.
    sanitize(state, QStringLiteral("<p>Faster &amp; <b>smaller</b> &#8212; see "
                                   "<a href=\"https://example.org/\">notes</a></p>"));
}

QByteArray appcastOf(int items)
{
    QByteArray feed = "<rss><channel>";
    // Counts down, so the first item carries the largest number, 2.<items>, and the last carries
    // 2.1.
    for (int i = items; i > 0; --i) {
        feed += "<item><title>Q</title><link>https://127.0.0.1/</link><description>notes "
                "</description><sparkle:version>2." + QByteArray::number(i)
              + "</sparkle:version><enclosure sparkle:urlLzma=\"https://127.0.0.1/u.7z\"/></item>";
    }
    return feed + "</channel></rss>";
}

void appcast(benchmark::State &state)
{
    const QByteArray body = appcastOf(static_cast<int>(state.range(0)));
    SoftwareUpdate::AppcastRules rules;
    // Only the app version is set; the other rules keep their defaults.
    rules.appVersion = QStringLiteral("1.0");
    for (auto _ : state)
        benchmark::DoNotOptimize(SoftwareUpdate::readAppcast(body, rules));
    state.SetBytesProcessed(state.iterations() * body.size());
    // N is the item count; SetBytesProcessed above reports the same work as bytes per second.
    state.SetComplexityN(state.range(0));
}

void deepMessageFeed(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    // n n elements nested inside one another within the root m, so depth grows with n: n = 256
    // gives 256 levels below the root.
    const QByteArray body = "<m>" + QByteArray("<n>").repeated(n) + QByteArray("</n>").repeated(n) + "</m>";
    for (auto _ : state)
        benchmark::DoNotOptimize(Feedback::parseMessages(body, {}));
    state.SetComplexityN(n);
}

} // namespace

// With multiplier 4, ampersands runs at 4096, 16384, 65536 and 262144 repetitions, and
// Complexity() fits the times against those N.
BENCHMARK(ampersands)->RangeMultiplier(4)->Range(1 << 12, 1 << 18)->Complexity();
BENCHMARK(unmatchedClosingTags)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity();
BENCHMARK(ordinaryNotes)->RangeMultiplier(4)->Range(1 << 6, 1 << 12)->Complexity();
BENCHMARK(appcast)->RangeMultiplier(4)->Range(1 << 4, 1 << 12)->Complexity();
BENCHMARK(deepMessageFeed)->RangeMultiplier(4)->Range(1 << 8, 1 << 16)->Complexity();
BENCHMARK_MAIN();
