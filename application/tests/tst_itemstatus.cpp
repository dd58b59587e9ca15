/*
 * Checks ItemStatus, which builds an item's status line and control state from a plain Facts
 * value, and then checks a real MediaItem whose statusText follows its conversion. The table cases
 * build Facts with clip() and unopened() and call ItemStatus::text and ItemStatus::controlState
 * directly. followsItsItem converts a real clip into a temporary folder and records every
 * statusText notification. The English catalogue is loaded first, because the plural forms of the
 * time estimate are expected in English.
 */
#include "application/itemstatus.h"

#include "application/app/shellresources.h"
#include "application/mediaitem.h"
#include "gui/translator.h"
#include "testsupport.h"

#include <QTemporaryDir>
#include <QtTest>

using ViewModel::ItemStatus;
using ViewModel::MediaItem;
using ViewModel::OutputSettings;

// Lets Facts travel through QTest data columns, which hold their values as QVariant.
Q_DECLARE_METATYPE(ItemStatus::Facts)

namespace {

// One minute for a short clip to finish converting or to fail.
constexpr int ConversionTimeout = 60000;

// Separator between the parts of a status line: a middle dot with a blank on each side.
const QString Dot = QStringLiteral(" \u00B7 ");

// A two-minute clip 42% through its conversion, its preview at 7.9 s.
ItemStatus::Facts clip(MediaItem::State state, MediaItem::Error error = MediaItem::NoError,
                       qint64 converterTime = -1)
{
    ItemStatus::Facts facts;
    facts.state = state;
    facts.error = error;
    // 125000 ms is shown as "02:05"; the player time of 7900 ms is shown rounded down to "0:07".
    facts.duration = 125000;
    facts.quality = QStringLiteral("MP3 \u00B7 320k");
    facts.completeness = 42;
    // -1 means no estimate yet, so a converting line built from it shows no remaining time.
    facts.converterTime = converterTime;
    facts.playerTime = 7900;
    return facts;
}

// The same before the file opened: neither duration nor quality known.
ItemStatus::Facts unopened(ItemStatus::Facts facts)
{
    // A zero duration is shown as "0:00", and an empty quality adds no part to the line.
    facts.duration = 0;
    facts.quality.clear();
    return facts;
}

} // namespace

class TestItemStatus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void statusLine_data();
    void statusLine();
    void controlState_data();
    void controlState();
    void followsItsItem_data();
    void followsItsItem();
};

void TestItemStatus::initTestCase()
{
    // The counted texts of the estimate come through the English catalogue the program carries.
    QuillSonvex::initShellResources();
    Gui::Translator::create(QStringLiteral("quillSonvex"), QStringLiteral("en"));
}

void TestItemStatus::statusLine_data()
{
    QTest::addColumn<ItemStatus::Facts>("facts");
    QTest::addColumn<QString>("expected");
    // Head of every line for the standard clip: duration, then quality, whose own text also
    // contains a middle dot.
    const QString head = QStringLiteral("02:05") + Dot + QStringLiteral("MP3 \u00B7 320k");
    const QString converted = head + Dot + QStringLiteral("42% converted");

    QTest::newRow("no state") << clip(MediaItem::NoState) << head;
    QTest::newRow("done, a stale error not shown")
        << clip(MediaItem::DoneState, MediaItem::ConvertError) << head;
    QTest::newRow("opening") << clip(MediaItem::OpenState) << head + Dot + "loading...";
    QTest::newRow("opening, nothing known yet")
        << unopened(clip(MediaItem::OpenState)) << QStringLiteral("0:00") + Dot + "loading...";
    QTest::newRow("playing, seconds rounded down")
        << clip(MediaItem::PlayerPlayState) << head + Dot + "0:07 playing";
    QTest::newRow("preview paused")
        << clip(MediaItem::PlayerPauseState) << head + Dot + "0:07 paused";
    QTest::newRow("converting, no estimate yet") << clip(MediaItem::ConvertState) << converted;
    QTest::newRow("converting, nothing left")
        << clip(MediaItem::ConvertState, MediaItem::NoError, 0)
        << converted + Dot + "0 seconds remain";
    QTest::newRow("converting, a second left")
        << clip(MediaItem::ConvertState, MediaItem::NoError, 1000)
        << converted + Dot + "1 second remain";
    QTest::newRow("converting, seconds left")
        << clip(MediaItem::ConvertState, MediaItem::NoError, 3000)
        << converted + Dot + "3 seconds remain";
    // 2 * 3600000 ms is two hours, so the estimate is worded in hours.
    QTest::newRow("converting, hours left")
        << clip(MediaItem::ConvertState, MediaItem::NoError, 2 * 3600000)
        << converted + Dot + "2 hours remain";
    // Although a 3 s estimate is set, a paused conversion shows "paused" in its place, while the
    // percentage stays.
    QTest::newRow("conversion paused, estimate not shown")
        << clip(MediaItem::PauseState, MediaItem::NoError, 3000) << converted + Dot + "paused";
    QTest::newRow("input error") << clip(MediaItem::ErrorState, MediaItem::InvalidInputError)
                                 << head + Dot + "Can't access the input file.";
    QTest::newRow("output error") << clip(MediaItem::ErrorState, MediaItem::InvalidOutputError)
                                  << head + Dot + "Can't access the output file.";
    QTest::newRow("output folder error")
        << clip(MediaItem::ErrorState, MediaItem::InvalidOutputFolderError)
        << head + Dot + "Can't access the output folder. Please check the Preferences.";
    QTest::newRow("conversion error") << clip(MediaItem::ErrorState, MediaItem::ConvertError)
                                      << head + Dot + "Can't extract audio.";
    QTest::newRow("error without a reason")
        << clip(MediaItem::ErrorState) << head + Dot + "Unknown error";
    QTest::newRow("error before the file opened: no empty part")
        << unopened(clip(MediaItem::ErrorState, MediaItem::InvalidInputError))
        << QStringLiteral("0:00") + Dot + "Can't access the input file.";
    // Past what a 32-bit count of milliseconds holds.
    ItemStatus::Facts restored = clip(MediaItem::DoneState);
    // 5000000000 ms exceeds 2^31 - 1 ms (about 24.8 days); it is 83333 minutes and 20 seconds,
    // shown as "83333:20" with the minutes not folded into hours.
    restored.duration = 5000000000;
    QTest::newRow("restored, longer than 24 days")
        << restored << QStringLiteral("83333:20") + Dot + "MP3 \u00B7 320k";
}

void TestItemStatus::statusLine()
{
    QFETCH(ItemStatus::Facts, facts);
    QFETCH(QString, expected);
    QCOMPARE(ItemStatus::text(facts), expected);
}

void TestItemStatus::controlState_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("expected");
    // States and control states pass through the table as ints, so no metatype has to be declared
    // for them.
    auto row = [](const char *name, MediaItem::State state, ItemStatus::ControlState control) {
        QTest::newRow(name) << int(state) << int(control);
    };
    row("no state", MediaItem::NoState, ItemStatus::NoControlState);
    row("opening", MediaItem::OpenState, ItemStatus::BusyControlState);
    row("converting", MediaItem::ConvertState, ItemStatus::BusyControlState);
    row("conversion paused", MediaItem::PauseState, ItemStatus::DownloadControlState);
    // A finished item and a paused preview share the paused control state.
    row("done", MediaItem::DoneState, ItemStatus::PausedControlState);
    row("error", MediaItem::ErrorState, ItemStatus::ErrorControlState);
    row("playing", MediaItem::PlayerPlayState, ItemStatus::PlayingControlState);
    row("preview paused", MediaItem::PlayerPauseState, ItemStatus::PausedControlState);
}

void TestItemStatus::controlState()
{
    QFETCH(int, state);
    QFETCH(int, expected);
    QCOMPARE(int(ItemStatus::controlState(MediaItem::State(state))), expected);
}

void TestItemStatus::followsItsItem_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<bool>("converts");
    QTest::addColumn<QString>("finalLine");
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<int>("control");
    // A clip that converts ends on its duration and quality alone, yet errorText is expected to
    // read "Unknown error" even after a successful conversion.
    QTest::newRow("converted") << "h264_aac_2s.mp4" << true
                               << QStringLiteral("0:02") + Dot + QStringLiteral("MP3 \u00B7 320k")
                               << "Unknown error" << int(ItemStatus::PausedControlState);
    // A file that is not a valid video never opens, so its final line keeps the zero duration and
    // shows the input error text.
    QTest::newRow("not a video") << "broken.mp4" << false
                                 << QStringLiteral("0:00") + Dot + "Can't access the input file."
                                 << "Can't access the input file."
                                 << int(ItemStatus::ErrorControlState);
}

// The row binds the item's properties: each notification brings a new line, and the line in
// the end is the one the final state calls for.
void TestItemStatus::followsItsItem()
{
    QFETCH(QString, clip);
    QFETCH(bool, converts);
    QFETCH(QString, finalLine);
    QFETCH(QString, errorText);
    QFETCH(int, control);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    OutputSettings settings;
    settings.path = folder.path();
    settings.format = ViewModel::OutputFormat::MP3Format;
    settings.quality = ViewModel::OutputFormat::HighQuality;
    // The line read right after creation is the first entry of the history, expected to be the
    // loading line with a zero duration.
    const auto item = MediaItem::create(TestSupport::clip(clip), settings, {});
    QStringList lines{item->property("statusText").toString()};
    connect(item.data(), &MediaItem::statusTextChanged, this,
            [&] { lines << item->property("statusText").toString(); });

    // QTRY polls while running the event loop, so conversion progress and status notifications
    // arrive during the wait.
    QTRY_VERIFY_WITH_TIMEOUT(item->state() == MediaItem::DoneState
                                 || item->state() == MediaItem::ErrorState,
                             ConversionTimeout);
    QCOMPARE(lines.first(), QStringLiteral("0:00") + Dot + "loading...");
    QCOMPARE(lines.last(), finalLine);
    // Only a real conversion produces a percentage line along the way.
    QCOMPARE(!lines.filter(QStringLiteral("% converted")).isEmpty(), converts);
    // No notification may repeat the previous line; on failure the whole history is printed.
    for (int i = 1; i < lines.size(); ++i)
        QVERIFY2(lines.at(i) != lines.at(i - 1), qPrintable(lines.join(QLatin1Char('\n'))));
    QCOMPARE(item->property("errorText").toString(), errorText);
    QCOMPARE(item->property("controlState").toInt(), control);
}

QTEST_MAIN(TestItemStatus)

#include "tst_itemstatus.moc"
