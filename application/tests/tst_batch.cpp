/*
 * Drives ViewModel::Batch through scripted sequences of item additions, removals, state changes
 * and completeness reports, and records every value its count, progress and activity signals
 * announce. FakeItems turns each step string into one Batch call, using one QObject per name as
 * the item key, so a name maps to the same address in every step. stateSequences compares the
 * recorded figures with the expected columns, and compares the done cards collected by a silent
 * notification center with the batchDone count, so exactly one card must appear per finished
 * batch.
 */
#include "application/batch.h"

#include "gui/notification/usernotificationcenter.h"
#include "testsupport.h"

#include <QSignalSpy>
#include <QtTest>

#include <map>
#include <memory>

using ViewModel::Batch;
using ViewModel::MediaItem;
using Notification::ViewModel::UserNotificationCenter;

namespace {

// Maps a step's state word to MediaItem::State; an unknown word trips the assert in debug builds
// and otherwise yields QHash's default-constructed value.
MediaItem::State stateNamed(const QString &name)
{
    static const QHash<QString, MediaItem::State> states{
        {QStringLiteral("open"), MediaItem::OpenState},
        {QStringLiteral("convert"), MediaItem::ConvertState},
        {QStringLiteral("pause"), MediaItem::PauseState},
        {QStringLiteral("done"), MediaItem::DoneState},
        {QStringLiteral("error"), MediaItem::ErrorState},
        {QStringLiteral("play"), MediaItem::PlayerPlayState},
        {QStringLiteral("playpause"), MediaItem::PlayerPauseState},
    };
    Q_ASSERT(states.contains(name));
    return states.value(name);
}

// Stand-ins for listed items: the batch knows an item only by its address and what it is told.
class FakeItems
{
public:
    // operator[] inserts an empty pointer for a new name, which is then filled, so each name gets
    // one object for the life of the FakeItems and later steps reach the same key.
    Batch::Key key(const QString &name)
    {
        auto &item = mItems[name];
        if (!item)
            item = std::make_unique<QObject>();
        return item.get();
    }

    // Applies one step, whose blank-separated parts all have one form:
    //   "+a:open +b:done"  items joining in a state, in one call, each titled by its name
    //   "-a -b"            items leaving, in one call
    //   "a:convert"        a state change
    //   "a=30"             a completeness report
    void apply(Batch &batch, const QString &step)
    {
        // SkipEmptyParts tolerates extra blanks; every part of a step must share the step's form,
        // because only the first character of the whole step is inspected.
        const QStringList parts = step.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (step.startsWith(QLatin1Char('+'))) {
            QVector<Batch::Entry> joined;
            for (const auto &part : parts) {
                // For "+a:open", mid(1) gives "a:open" and its first ':' section gives "a", used
                // as both key and title; the state is taken from the part itself, whose leading
                // '+' lies before the colon.
                const QString name = part.mid(1).section(QLatin1Char(':'), 0, 0);
                joined.append({key(name), stateNamed(part.section(QLatin1Char(':'), 1)), name});
            }
            // All joined items go to Batch in a single add call, so the first recorded count
            // already includes all of them, e.g. 3 for three items.
            batch.add(joined);
        } else if (step.startsWith(QLatin1Char('-'))) {
            QVector<Batch::Key> left;
            for (const auto &part : parts)
                left.append(key(part.mid(1)));
            // Removals also go in one call; the row where the whole list leaves expects the count
            // to drop straight from 3 to 0.
            batch.remove(left);
        } else if (step.contains(QLatin1Char('='))) {
            batch.setCompleteness(key(step.section(QLatin1Char('='), 0, 0)),
                                  step.section(QLatin1Char('='), 1).toInt());
        } else {
            batch.setState(key(step.section(QLatin1Char(':'), 0, 0)),
                           stateNamed(step.section(QLatin1Char(':'), 1)));
        }
    }

private:
    // Owns one QObject per name for as long as the FakeItems lives, so every key stays a distinct,
    // valid address throughout a row.
    std::map<QString, std::unique_ptr<QObject>> mItems;
};

// Folds the two activity flags into one word, so each activityChanged notification is recorded as
// a single string.
QString activityOf(const Batch &batch)
{
    if (batch.anyConverting() && batch.anyPaused())
        return QStringLiteral("both");
    if (batch.anyConverting())
        return QStringLiteral("converting");
    return batch.anyPaused() ? QStringLiteral("paused") : QStringLiteral("none");
}

} // namespace

class TestBatch : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void stateSequences_data();
    void stateSequences();

private:
    // Created in init and dropped in cleanup, so cards from one row never show up in the next.
    QSharedPointer<UserNotificationCenter> mCenter;
};

void TestBatch::init()
{
    mCenter = TestSupport::silentNotificationCenter();
}

void TestBatch::cleanup()
{
    mCenter.reset();
}

void TestBatch::stateSequences_data()
{
    // Each figure is recorded every time its signal comes, so a column also shows that a
    // signal comes once per real change.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<QStringList>("progress"); // one decimal; -1.0 outside a batch
    QTest::addColumn<QStringList>("activity");
    QTest::addColumn<QStringList>("cards");

    QTest::newRow("three finish: one card counting them")
        << QStringList{"+a:open +b:open +c:open", "a:convert", "b:convert", "c:convert",
                       "a:done", "b:done", "c:done"}
        << QList<int>{3, 2, 1, 0} << QStringList{"0.0", "33.3", "66.7", "-1.0"}
        << QStringList{"converting", "none"} << QStringList{"3 item(s) were converted"};
    QTest::newRow("a lone finished item's card reads its title")
        << QStringList{"+a:open", "a:convert", "a=40", "a:done"} << QList<int>{1, 0}
        << QStringList{"0.0", "40.0", "-1.0"} << QStringList{"converting", "none"}
        << QStringList{"a"};
    // Progress is the mean over running and finished items: a at 30 and b at 0 give 15.0, b at 50
    // gives 40.0, a finishing counts as 100 so (100+50)/2 gives 75.0, and a's later report of 0
    // changes nothing, since no fifth value is expected.
    QTest::newRow("mean of the running and the finished")
        << QStringList{"+a:open +b:open", "a:convert", "b:convert", "a=30", "b=50", "a:done",
                       "a=0"}
        << QList<int>{2, 1} << QStringList{"0.0", "15.0", "40.0", "75.0"}
        << QStringList{"converting"} << QStringList();
    QTest::newRow("last item fails: no card, and nothing carried into the next batch")
        << QStringList{"+a:open +b:open", "a:convert", "b:convert", "a:done", "b:error",
                       "+c:open", "c:convert", "c:done"}
        << QList<int>{2, 1, 0, 1, 0} << QStringList{"0.0", "50.0", "-1.0", "0.0", "-1.0"}
        << QStringList{"converting", "none", "converting", "none"} << QStringList{"c"};
    // Pausing a drops it from the mean, so only b's 50 remains; resuming brings back its 30,
    // giving 40.0 again, and activity reads "both" while one item converts and one is paused.
    QTest::newRow("a paused item leaves the mean and comes back with its share")
        << QStringList{"+a:open +b:open", "a:convert", "b:convert", "a=30", "b=50", "a:pause",
                       "a:convert"}
        << QList<int>{2, 1, 2} << QStringList{"0.0", "15.0", "40.0", "50.0", "40.0"}
        << QStringList{"converting", "both", "converting"} << QStringList();
    QTest::newRow("pausing everything ends the batch without a card")
        << QStringList{"+a:open", "a:convert", "a=20", "a:pause", "a:convert"}
        << QList<int>{1, 0, 1} << QStringList{"0.0", "20.0", "-1.0", "20.0"}
        << QStringList{"converting", "paused", "converting"} << QStringList();
    QTest::newRow("playback of a finished item is no second finish")
        << QStringList{"+a:open +b:open", "a:convert", "b:convert", "a:done", "a:play",
                       "a:playpause", "a:done", "b:done"}
        << QList<int>{2, 1, 0} << QStringList{"0.0", "50.0", "-1.0"}
        << QStringList{"converting", "none"} << QStringList{"2 item(s) were converted"};
    // Items that join already done never start a batch, so no signal is recorded at all.
    QTest::newRow("restored items and their playback are no batch")
        << QStringList{"+a:done +b:done", "a:play", "a:done"} << QList<int>{} << QStringList{}
        << QStringList{} << QStringList();
    // Only the three open items count: d failing lowers the count to 2 and b leaving to 1, while a
    // (already done) and d (already failed) leave without a change.
    QTest::newRow("only running items leaving lower the count")
        << QStringList{"+a:done +b:open +c:open +d:open", "d:error", "-b", "-a", "-d"}
        << QList<int>{3, 2, 1} << QStringList{"0.0"} << QStringList{} << QStringList();
    QTest::newRow("the whole list leaving at once ends the batch once, without a card")
        << QStringList{"+a:open +b:open +c:open", "a:convert", "a=60", "-a -b -c"}
        << QList<int>{3, 0} << QStringList{"0.0", "20.0", "-1.0"}
        << QStringList{"converting", "none"} << QStringList();
    QTest::newRow("a running item leaving takes its share along")
        << QStringList{"+a:open +b:open", "a:convert", "b:convert", "a=80", "-a", "b:done"}
        << QList<int>{2, 1, 0} << QStringList{"0.0", "40.0", "0.0", "-1.0"}
        << QStringList{"converting", "none"} << QStringList{"b"};
    QTest::newRow("unknown items change nothing")
        << QStringList{"x:convert", "x=50", "-x"} << QList<int>{} << QStringList{}
        << QStringList{} << QStringList();
}

// The lambdas capture by reference and read the batch when each signal arrives, so the recorded
// values are those visible right after each change.
void TestBatch::stateSequences()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, counts);
    QFETCH(QStringList, progress);
    QFETCH(QStringList, activity);
    QFETCH(QStringList, cards);

    Batch batch;
    FakeItems items;
    QList<int> countsSeen;
    QStringList progressSeen;
    QStringList activitySeen;
    connect(&batch, &Batch::convertCountChanged, this,
            [&] { countsSeen << batch.convertCount(); });
    connect(&batch, &Batch::convertProgressChanged, this,
            [&] { progressSeen << QString::number(batch.convertProgress(), 'f', 1); });
    connect(&batch, &Batch::activityChanged, this, [&] { activitySeen << activityOf(batch); });
    QSignalSpy done(&batch, &Batch::batchDone);

    for (const QString &step : qAsConst(steps))
        items.apply(batch, step);

    QCOMPARE(countsSeen, counts);
    QCOMPARE(progressSeen, progress);
    QCOMPARE(activitySeen, activity);
    QCOMPARE(TestSupport::doneCards(*mCenter), cards);
    // One batchDone per card: a batch that ends by failure, by pausing or by removal emits
    // neither.
    QCOMPARE(done.count(), cards.size());
}

QTEST_MAIN(TestBatch)
#include "tst_batch.moc"
