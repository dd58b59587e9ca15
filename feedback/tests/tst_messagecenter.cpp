/*
 * Tests the message centre. parseMessages reads an XML feed into messages and keeps those whose
 * platform, date, version and launch conditions match. messageFlagKey and DeliveredFlags keep
 * delivered ids in QSettings. MessageCenter downloads the feed through ServedFiles, emits
 * messageReceived and arms a delay for the next download. Each download delivers at most two
 * permanent messages shown before and at most one message not yet flagged, which it flags. It arms
 * retryDelayMs when more of the feed follows that message or a message was declined, and
 * idleDelayMs when it reached the end or the download failed or was refused.
 */
#include "feedback/messagecenter.h"

#include "base/boundedtext.h"
#include "feedback/deliveredflags.h"
#include "base/tests/helpers/hostilexml.h"
#include "feedbacktesting.h"
#include "tests/boost_log_capture.h"

#include <boost/log/core.hpp>
#include <boost/log/expressions/message.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/make_shared.hpp>

#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using Feedback::Message;
using Feedback::MessageCenter;
using FeedbackTesting::ServedFiles;

namespace {

// Served by ServedFiles under this address; makeCenter gives it as the feed.
const std::string feedUrl = "https://127.0.0.1:9/app/messages/sonvex.xml";
// A fixed time for the date conditions, so the windows do not depend on the clock.
const QDateTime now = QDateTime(QDate(2026, 12, 12), QTime(12, 0, 0), Qt::UTC);
// A bound on waits for events, far beyond a loaded sanitizer run: a download that never ends
// still fails the test instead of hanging it.
constexpr int EventTimeout = 120000;

QByteArray feedOf(const QString &messages)
{
    // Wraps message elements in the root element, UTF-8 encoded.
    return ("<messages>" + messages + "</messages>").toUtf8();
}

QString message(const QString &id, const QString &extra = QString())
{
    // Extra elements follow the content. A message needs both an id and content to be kept (see
    // messageFields).
    return QStringLiteral("<message><id>%1</id><content>text of %1</content>%2</message>")
        .arg(id, extra);
}

QStringList idsOf(const QList<Message> &messages)
{
    QStringList ids;
    for (const Message &m : messages)
        ids << m.id;
    return ids;
}

// The Message is the signal's first argument; registerMetaTypes lets the spy store it.
QStringList receivedIds(const QSignalSpy &spy)
{
    QStringList ids;
    for (const QList<QVariant> &arguments : spy)
        ids << arguments.at(0).value<Message>().id;
    return ids;
}

// `depth` elements, each inside the one before.
QString nested(int depth)
{
    // nested(2) gives <n><n></n></n>.
    return QStringLiteral("<n>").repeated(depth) + QStringLiteral("</n>").repeated(depth);
}

QString rfc2822(const QDateTime &time)
{
    // Date conditions are written in this form here.
    return time.toString(Qt::RFC2822Date);
}

// `text` as XML text or attribute value, every character below U+0020 written as a reference,
// so that the reader sees line breaks as the feed gave them.
QString xmlText(const QString &text)
{
    QString out;
    // From U+0020 up, characters are HTML-escaped, the apostrophe included, since the text also
    // goes into a single-quoted attribute. "\n" becomes "&#10;".
    for (const QChar c : text) {
        if (c.unicode() < 0x20)
            out += QStringLiteral("&#%1;").arg(c.unicode());
        else
            out += QString(c).toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&apos;"));
    }
    return out;
}

// `count` permanent messages P0, P1, ... delivered in an earlier run.
QString permanentShownBefore(int count)
{
    // Stored under messageFlagKey, as the centre reads its flags.
    QSettings settings;
    QString messages;
    for (int i = 0; i < count; ++i) {
        messages += message(QStringLiteral("P%1").arg(i), "<permanent>true</permanent>");
        settings.setValue(Feedback::messageFlagKey(QStringLiteral("P%1").arg(i)), true);
    }
    return messages;
}

// An id as long as a feed may give it, `name` then letters the flag's key writes as six
// characters each: 10,000 of them make a settings file of 25 MB.
QString longId(const QString &name)
{
    // Fills the id with é up to messageIdLimit: "3-" plus messageIdLimit - 2 letters.
    return name + QString(Feedback::messageIdLimit - name.size(), QChar(0x00E9));
}

// Flags of `count` messages delivered before the order of deliveries was kept, long ids
// 0-, 1-, ...; returns the ids.
QStringList storeLongFlags(int count)
{
    QSettings settings;
    QStringList ids;
    for (int i = 0; i < count; ++i) {
        ids << longId(QStringLiteral("%1-").arg(i));
        settings.setValue(Feedback::messageFlagKey(ids.last()), true);
    }
    return ids;
}

// Counts the keys of the MessageCenter group, where messageFlagKey places every flag.
int flagCount()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("MessageCenter"));
    return settings.childKeys().size();
}

// The threads that log a line holding `text`, in their order, while it lives.
class LoggingThreads
{
public:
    // The sink stays in the global logging core while this object lives.
    explicit LoggingThreads(std::string text)
        : mSink(boost::make_shared<Sink>(boost::make_shared<Backend>(std::move(text))))
    {
        boost::log::core::get()->add_sink(mSink);
    }
    ~LoggingThreads() { boost::log::core::get()->remove_sink(mSink); }
    // A copy would remove the same sink twice.
    LoggingThreads(const LoggingThreads &) = delete;
    LoggingThreads &operator=(const LoggingThreads &) = delete;

    // Copied under the sink's lock, so it can be read while other threads still log.
    std::vector<std::thread::id> threads() { return mSink->locked_backend()->threads; }

private:
    // With synchronized_feeding, the frontend calls consume one at a time, so threads needs no
    // lock of its own.
    struct Backend : boost::log::sinks::basic_sink_backend<boost::log::sinks::synchronized_feeding>
    {
        explicit Backend(std::string text)
            : text(std::move(text))
        { }
        // On the logging thread, under the sink's lock.
        void consume(const boost::log::record_view &record)
        {
            const auto message = record[boost::log::expressions::smessage];
            // Records without a message text are skipped.
            if (message && message->find(text) != std::string::npos)
                threads.push_back(std::this_thread::get_id());
        }
        const std::string text;
        std::vector<std::thread::id> threads;
    };
    using Sink = boost::log::sinks::synchronous_sink<Backend>;

    const boost::shared_ptr<Sink> mSink;
};

} // namespace

class TestMessageCenter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void parseMessages_data();
    void parseMessages();
    void messageFields();
    void messageTextsWithinWhatACardShows_data();
    void messageTextsWithinWhatACardShows();
    void messageTextLines_data();
    void messageTextLines();
    void bodiesWithoutMessages_data();
    void bodiesWithoutMessages();
    void flagKey_data();
    void flagKey();
    void newMessagesOnePerDownload();
    void permanentBeforeNew();
    void permanentRepeatsBounded_data();
    void permanentRepeatsBounded();
    void storedFlagsStillCount();
    void failedDownloadTouchesNothing();
    void nothingBeforeStart();
    void destroyedWhileDownloading();
    void boundedFeeds_data();
    void boundedFeeds();
    void filteredMessagesAreOneLogLine();
    void deliveredFlagsStayBounded_data();
    void deliveredFlagsStayBounded();
    void ordinaryFeedNeverShowsAMessageTwice();
    void firstDownloadForgetsOldFlagsOffTheGuiThread_data();
    void firstDownloadForgetsOldFlagsOffTheGuiThread();
    void flagSetDuringATrimIsKept_data();
    void flagSetDuringATrimIsKept();
    void declinedMessageComesWithALaterDownload();

private:
    // A run count of 1 unless a test needs another, as the launch conditions read it.
    std::unique_ptr<MessageCenter> makeCenter(int runCount = 1);
    // Runs one download and returns the delay armed after it.
    int download(MessageCenter &center);

    // Replaced in init, so each test serves its own feed and counts only its own requests.
    std::shared_ptr<ServedFiles> mFiles;
};

void TestMessageCenter::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("QuillsoftTest"));
    QCoreApplication::setApplicationName(QStringLiteral("FeedbackMessages"));
    // Lets Message pass through queued signals and QSignalSpy.
    Feedback::registerMetaTypes();
}

void TestMessageCenter::init()
{
    // Flags left by earlier tests would mark messages as shown before.
    QSettings().clear();
    mFiles = std::make_shared<ServedFiles>();
}

std::unique_ptr<MessageCenter> TestMessageCenter::makeCenter(int runCount)
{
    return std::make_unique<MessageCenter>(
        mFiles, MessageCenter::Parameters{QString::fromStdString(feedUrl), "sonvex", "1.2.0.0",
                                          "ubuntu-64", runCount});
}

int TestMessageCenter::download(MessageCenter &center)
{
    // The wait counts on pendingDelay being -1 while a download runs; otherwise it would return
    // the previous delay at once.
    center.reload();
    // -2 marks a timeout, apart from every delay and from -1.
    if (!QTest::qWaitFor([&] { return center.pendingDelay() != -1; }, EventTimeout))
        return -2;
    return center.pendingDelay();
}

void TestMessageCenter::parseMessages_data()
{
    QTest::addColumn<QString>("extra");
    QTest::addColumn<int>("runCount");
    QTest::addColumn<bool>("kept");
    // Helpers that build the condition elements of a message.
    const auto platforms = [](const QString &names) { return "<platforms>" + names + "</platforms>"; };
    const auto date = [](const QString &attributes) { return "<date " + attributes + "/>"; };
    const auto version = [](const QString &attributes) { return "<version " + attributes + "/>"; };
    const auto launch = [](const QString &attributes) { return "<launch " + attributes + "/>"; };
    const QString at = rfc2822(now);
    const QString later = rfc2822(now.addSecs(60));
    const QString earlier = rfc2822(now.addSecs(-60));

    // Each feed also has an unconditional message after m, so a dropped m still shows that reading
    // went on.
    QTest::newRow("no conditions") << "" << 1 << true;
    QTest::newRow("platform ignoring case")
        << platforms("<platform name='mac'/><platform name='Ubuntu-64'/>") << 1 << true;
    QTest::newRow("platform not listed") << platforms("<platform name='mac'/>") << 1 << false;
    QTest::newRow("platforms without platform") << platforms("") << 1 << true;
    QTest::newRow("empty platform name drops") << platforms("<platform/>") << 1 << false;
    // Both ends of a date window are inclusive.
    QTest::newRow("from now, inclusive") << date("from='" + at + "'") << 1 << true;
    QTest::newRow("from later") << date("from='" + later + "'") << 1 << false;
    QTest::newRow("to now, inclusive") << date("to='" + at + "'") << 1 << true;
    QTest::newRow("to earlier") << date("to='" + earlier + "'") << 1 << false;
    QTest::newRow("window around now")
        << date("from='" + earlier + "' to='" + later + "'") << 1 << true;
    QTest::newRow("unreadable from") << date("from='yesterday'") << 1 << false;
    QTest::newRow("unreadable to") << date("to='2026-12-31'") << 1 << false;
    QTest::newRow("version exact") << version("exact='1.2.0.0'") << 1 << true;
    QTest::newRow("version exact is text") << version("exact='1.2'") << 1 << false;
    QTest::newRow("version minimum equal by number") << version("minimum='1.2'") << 1 << true;
    QTest::newRow("version minimum above") << version("minimum='1.3'") << 1 << false;
    QTest::newRow("version maximum equal") << version("maximum='1.2.0.0'") << 1 << true;
    QTest::newRow("version maximum below") << version("maximum='1.1.9'") << 1 << false;
    QTest::newRow("launch exact") << launch("exact='7'") << 7 << true;
    QTest::newRow("launch exact other") << launch("exact='7'") << 8 << false;
    QTest::newRow("launch minimum equal") << launch("minimum='10'") << 10 << true;
    QTest::newRow("launch minimum above") << launch("minimum='10'") << 9 << false;
    // minimum is inclusive and maximum exclusive, so minimum 3, maximum 5 keeps runs 3 and 4.
    QTest::newRow("launch maximum is exclusive") << launch("maximum='10'") << 10 << false;
    QTest::newRow("launch below maximum") << launch("maximum='10'") << 9 << true;
    QTest::newRow("launch 3 in [3,5)") << launch("minimum='3' maximum='5'") << 3 << true;
    QTest::newRow("launch 4 in [3,5)") << launch("minimum='3' maximum='5'") << 4 << true;
    QTest::newRow("launch 5 not in [3,5)") << launch("minimum='3' maximum='5'") << 5 << false;
    // each keeps runs that are a multiple of it: 15 for 5, not 7. Zero, negative or unreadable
    // values keep nothing.
    QTest::newRow("each 5, run 15") << launch("each='5'") << 15 << true;
    QTest::newRow("each 5, run 7") << launch("each='5'") << 7 << false;
    QTest::newRow("each 0") << launch("each='0'") << 10 << false;
    QTest::newRow("each not a number") << launch("each='five'") << 10 << false;
    QTest::newRow("each negative") << launch("each='-5'") << 10 << false;
    // Only the first launch element counts: exact 3 keeps run 3, although the second asks for 4.
    QTest::newRow("only the first launch element") << launch("exact='3'") + launch("exact='4'") << 3 << true;
}

void TestMessageCenter::parseMessages()
{
    QFETCH(QString, extra);
    QFETCH(int, runCount);
    QFETCH(bool, kept);
    // m carries the row's conditions; "always" carries none.
    const QList<Message> messages = Feedback::parseMessages(
        feedOf(message("m", extra) + message("always")), {"1.2.0.0", "ubuntu-64", runCount, now});
    QCOMPARE(idsOf(messages), (kept ? QStringList{"m", "always"} : QStringList{"always"}));
}

void TestMessageCenter::messageFields()
{
    // An id of exactly messageIdLimit characters is kept; one more character drops the message.
    const QString longId(Feedback::messageIdLimit, QLatin1Char('i'));
    // The first id wins. "TRUE" reads as permanent, but " true" with a blank does not. An empty or
    // missing id or empty content drops the message. Other elements are ignored.
    const QByteArray feed = feedOf(
        "<message><id>full</id><id>second</id><title>Hello</title><content>Body</content>"
        "<permanent>TRUE</permanent>"
        "<actions><action title='Open' url='https://127.0.0.1:9/a'/>"
        "<action title='Plain' url='http://127.0.0.1:9/b'/>"
        "<action title='Script' url='javascript:alert(1)'/><other/></actions>"
        "<attributes><attribute name='k' value='1'/><attribute name='k' value='2'/>"
        "<attribute value='nameless'/></attributes></message>"
        "<message><id>blank</id><content>c</content><permanent> true</permanent></message>"
        "<message><id></id><content>c</content></message>"
        "<message><content>c</content></message>"
        "<message><id>nocontent</id><content></content></message>"
        "<message><id>" + longId.toUtf8() + "</id><content>c</content></message>"
        "<message><id>" + longId.toUtf8() + "x</id><content>c</content></message>"
        "<note><id>not-a-message</id><content>c</content></note>");
    const QList<Message> messages = Feedback::parseMessages(feed, {"1.2.0.0", "ubuntu-64", 1, now});
    // Kept messages stay in feed order.
    QCOMPARE(idsOf(messages), (QStringList{"full", "blank", longId}));

    const Message &full = messages.at(0);
    QCOMPARE(full.title, QStringLiteral("Hello"));
    QCOMPARE(full.content, QStringLiteral("Body"));
    QVERIFY(full.permanent);
    // The script action opens no web page: it is not kept.
    QCOMPARE(full.actions.size(), 2);
    QCOMPARE(full.actions.at(0).url, QStringLiteral("https://127.0.0.1:9/a"));
    QCOMPARE(full.actions.at(1).url, QStringLiteral("http://127.0.0.1:9/b"));
    // A repeated name keeps its last value; a nameless attribute is stored under the empty name.
    QCOMPARE(full.attributes, (QMap<QString, QString>{{"k", "2"}, {"", "nameless"}}));
    QVERIFY(!messages.at(1).permanent);
    // A missing title reads as a null QString.
    QCOMPARE(messages.at(1).title, QString());
}

void TestMessageCenter::messageTextsWithinWhatACardShows_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("content");

    // The feed may be 1 MiB: each text as long as it allows.
    const int most = 1000000;
    QTest::newRow("content of 1 MB of a") << "Hello" << QString(most, 'a');
    QTest::newRow("content of 1 MB of short words")
        << "Hello" << QStringLiteral("ab ").repeated(most / 3);
    QTest::newRow("title of 500,000 characters") << QString(500000, 'T') << "Body";
    // 30,000 combining marks on one letter: a single grapheme far beyond any bound.
    QTest::newRow("30,000 marks on one letter")
        << "a" + QString(30000, QChar(0x0301)) << "a" + QString(30000, QChar(0x0301));
    QTest::newRow("ordinary texts") << "Hello" << "New formats";
}

// A message's texts are as long as a card shows and within Base::TextBounds, starting as the
// feed's do; so is its button's label.
void TestMessageCenter::messageTextsWithinWhatACardShows()
{
    QFETCH(QString, title);
    QFETCH(QString, content);

    const QByteArray feed = feedOf("<message><id>m</id><title>" + title + "</title><content>"
                                   + content + "</content><actions><action title='" + title
                                   + "' url='https://127.0.0.1:9/a'/></actions></message>");
    const QList<Message> messages = Feedback::parseMessages(feed, {"1.2.0.0", "ubuntu-64", 1, now});
    QCOMPARE(messages.size(), 1);
    const Message &m = messages.first();
    // Each read text beside what the feed gave and its bound.
    const struct
    {
        QString read;
        QString fed;
        int length;
    } texts[] = {{m.title, title, Feedback::messageTitleLength},
                 {m.content, content, Feedback::messageContentLength},
                 {m.actions.value(0).title, title, Feedback::messageActionTitleLength}};
    for (const auto &text : texts) {
        // The reader may add zero-width spaces, so they are removed before comparing with the
        // feed.
        const QString kept = QString(text.read).remove(Base::zeroWidthSpace);
        // Lengths are counted in code points, so a surrogate pair counts once.
        QVERIFY2(text.read.toUcs4().size() <= text.length, qPrintable(text.read.left(80)));
        // A text within its bound comes through unchanged and without zero-width spaces. A longer
        // one must be a prefix of the fed text, except for its last character.
        QVERIFY2(text.fed.size() <= text.length ? kept == text.read && text.read == text.fed
                                                : text.fed.startsWith(kept.chopped(1)),
                 qPrintable(text.read.left(80)));
        // boundedText leaves the reader's output as it is.
        QCOMPARE(Base::boundedText(text.read, text.length), text.read);
    }
}

void TestMessageCenter::messageTextLines_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("38 line feeds") << "B" + QString(38, QLatin1Char('\n')) + "C";
    QTest::newRow("38 line separators") << "B" + QString(38, QChar(0x2028)) + "C";
    QTest::newRow("CR LF and CR") << "a\r\nb\rc";
    QTest::newRow("NEL and paragraph separator") << QStringLiteral("a\u0085b\u2029c");
    QTest::newRow("blanks at the ends") << " \n\tRead\n ";
    QTest::newRow("a run of blanks and breaks") << "Read \t\n more";
    QTest::newRow("a tab and a control") << QStringLiteral("a\tb\u0080c");
    QTest::newRow("spaces of several kinds") << QStringLiteral("a  b\u00A0c\u3000d");
    QTest::newRow("ten paragraphs") << QStringLiteral("p\n\n").repeated(10) + "end";
    QTest::newRow("ordinary one line") << "New formats";
}

// The reader keeps a message's texts as the feed gives them, line breaks and blanks included:
// their lines are the card's to lay out.
void TestMessageCenter::messageTextLines()
{
    QFETCH(QString, text);

    // The same text as title, content and action title; xmlText keeps the breaks and controls
    // literal.
    const QByteArray feed = feedOf("<message><id>m</id><title>" + xmlText(text) + "</title><content>"
                                   + xmlText(text) + "</content><actions><action title='"
                                   + xmlText(text) + "' url='https://127.0.0.1:9/a'/></actions>"
                                   "</message>");
    const QList<Message> messages = Feedback::parseMessages(feed, {"1.2.0.0", "ubuntu-64", 1, now});
    QCOMPARE(messages.size(), 1);
    // Compared with the exact input: no trimming, no joining of lines, no replacement of controls
    // or spaces.
    QCOMPARE(messages.first().title, text);
    QCOMPARE(messages.first().content, text);
    QCOMPARE(messages.first().actions.value(0).title, text);
}

void TestMessageCenter::bodiesWithoutMessages_data()
{
    QTest::addColumn<QByteArray>("body");
    // Each body must give an empty list.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not XML") << QByteArray("<messages><message>");
    QTest::newRow("no message children") << QByteArray("<messages><note/></messages>");
    // The document keeps no text of blanks alone: the content reads as empty.
    QTest::newRow("content of blanks and breaks only")
        << QByteArray("<messages><message><id>m</id><content>&#10; &#13;&#10;\t</content>"
                      "</message></messages>");
}

void TestMessageCenter::bodiesWithoutMessages()
{
    QFETCH(QByteArray, body);
    QVERIFY(Feedback::parseMessages(body, {"1.2.0.0", "ubuntu-64", 1, now}).isEmpty());
}

void TestMessageCenter::flagKey_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("key");
    // Unreserved characters stay as they are; others are percent-encoded from their UTF-8 bytes,
    // so a slash cannot open a nested settings group.
    QTest::newRow("unreserved characters stay") << "Welcome-2.0_a~b" << "MessageCenter/Welcome-2.0_a~b";
    QTest::newRow("slash would nest a group") << "a/b" << "MessageCenter/a%2Fb";
    QTest::newRow("blank and percent") << "50% off" << "MessageCenter/50%25%20off";
    QTest::newRow("non-ASCII as UTF-8") << "ü" << "MessageCenter/%C3%BC";
}

void TestMessageCenter::flagKey()
{
    QFETCH(QString, id);
    QFETCH(QString, key);
    QCOMPARE(Feedback::messageFlagKey(id), key);
}

void TestMessageCenter::newMessagesOnePerDownload()
{
    // "a/b" also checks, at the end, the encoded key of a delivered flag.
    mFiles->serve(feedUrl, feedOf(message("A") + message("a/b")).toStdString());
    const auto center = makeCenter();
    QSignalSpy received(center.get(), &MessageCenter::messageReceived);

    // The first download delivers A and retries because a/b follows; the second delivers a/b and
    // reaches the end; the third finds both flagged.
    QCOMPARE(download(*center), MessageCenter::retryDelayMs);
    QCOMPARE(receivedIds(received), QStringList{"A"});
    QCOMPARE(download(*center), MessageCenter::idleDelayMs);
    QCOMPARE(receivedIds(received), (QStringList{"A", "a/b"}));
    QCOMPARE(download(*center), MessageCenter::idleDelayMs);
    QCOMPARE(received.size(), 2);
    QVERIFY(QSettings().value("MessageCenter/a%2Fb").toBool());
}

void TestMessageCenter::permanentBeforeNew()
{
    mFiles->serve(feedUrl,
                  feedOf(message("P", "<permanent>true</permanent>") + message("N")).toStdString());
    const auto center = makeCenter();
    QSignalSpy received(center.get(), &MessageCenter::messageReceived);

    QCOMPARE(download(*center), MessageCenter::retryDelayMs);
    QCOMPARE(receivedIds(received), QStringList{"P"});
    QCOMPARE(download(*center), MessageCenter::idleDelayMs);
    // The second download sends P again, now shown before, then N.
    QCOMPARE(receivedIds(received), (QStringList{"P", "P", "N"}));
    QCOMPARE(download(*center), MessageCenter::idleDelayMs);
    // Only P, since N is flagged.
    QCOMPARE(receivedIds(received), (QStringList{"P", "P", "N", "P"}));
}

void TestMessageCenter::permanentRepeatsBounded_data()
{
    // shownBefore permanent messages, flagged as from an earlier run, then the row's tail of the
    // feed and the deliveries expected from two downloads.
    QTest::addColumn<int>("shownBefore");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");

    QTest::newRow("one shown before and a new one")
        << 1 << message("N") << QStringList{"P0", "N"} << QStringList{"P0"};
    QTest::newRow("300 shown before")
        << 300 << QString() << QStringList{"P0", "P1"} << QStringList{"P0", "P1"};
    QTest::newRow("3,000 shown before and a new one")
        << 3000 << message("N") << QStringList{"P0", "P1", "N"} << QStringList{"P0", "P1"};
    // P299 is flagged but follows N, so the first download stops before it.
    QTest::newRow("a new one among them")
        << 300 << message("N") + message("P299", "<permanent>true</permanent>")
        << QStringList{"P0", "P1", "N"} << QStringList{"P0", "P1"};
}

// One download delivers at most two permanent messages shown before, the first in the feed,
// and the new one after them still comes: a feed of thousands costs three cards.
void TestMessageCenter::permanentRepeatsBounded()
{
    QFETCH(int, shownBefore);
    QFETCH(QString, after);
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    mFiles->serve(feedUrl, feedOf(permanentShownBefore(shownBefore) + after).toStdString());
    const auto center = makeCenter();
    QSignalSpy received(center.get(), &MessageCenter::messageReceived);

    // The walk reaches the feed's end unless something follows the new message.
    const bool walkedAll = !after.contains(QLatin1String("P299"));
    QCOMPARE(download(*center), walkedAll ? MessageCenter::idleDelayMs : MessageCenter::retryDelayMs);
    QCOMPARE(receivedIds(received), first);
    received.clear();
    // N is flagged now; the same first two permanent messages come again.
    QCOMPARE(download(*center), MessageCenter::idleDelayMs);
    QCOMPARE(receivedIds(received), second);
}

void TestMessageCenter::storedFlagsStillCount()
{
    // This id has only unreserved characters, so the raw key equals messageFlagKey's.
    QSettings().setValue("MessageCenter/welcome-2", true);
    mFiles->serve(feedUrl, feedOf(message("welcome-2")).toStdString());
    const auto center = makeCenter();
    QSignalSpy received(center.get(), &MessageCenter::messageReceived);
    // Nothing new, so idle.
    QCOMPARE(download(*center), MessageCenter::idleDelayMs);
    QCOMPARE(received.size(), 0);
}

void TestMessageCenter::failedDownloadTouchesNothing()
{
    // Nothing is served at feedUrl, so the download fails.
    const auto center = makeCenter();
    QSignalSpy received(center.get(), &MessageCenter::messageReceived);
    // A failure arms the idle delay, not the retry.
    QCOMPARE(download(*center), MessageCenter::idleDelayMs);
    QCOMPARE(received.size(), 0);
    QCOMPARE(QSettings().allKeys(), QStringList());
    // One request, not retried within the download.
    QCOMPARE(mFiles->requestsFor(feedUrl), 1);
}

void TestMessageCenter::nothingBeforeStart()
{
    mFiles->serve(feedUrl, feedOf(message("A")).toStdString());
    const auto center = makeCenter();
    // 100 ms without start shows that construction alone requests nothing.
    QTest::qWait(100);
    QCOMPARE(mFiles->requestCount(), 0);
    QCOMPARE(center->pendingDelay(), -1);
    center->start();
    // start arms the first delay rather than downloading at once.
    QCOMPARE(center->pendingDelay(), MessageCenter::firstDelayMs);
}

// A download that ends after its message centre is gone delivers nothing and leaves the
// settings as they were: no flag set, none forgotten.
void TestMessageCenter::destroyedWhileDownloading()
{
    // More flags than the bound, so a finished download would trim them; the key comparison shows
    // that none ran.
    storeLongFlags(MessageCenter::maxDeliveredFlags + 100);
    const QStringList keys = QSettings().allKeys();
    mFiles->serve(feedUrl, feedOf(message("A")).toStdString());
    // The request stays pending until release.
    mFiles->hold(feedUrl);
    auto center = makeCenter();
    QSignalSpy received(center.get(), &MessageCenter::messageReceived);
    center->reload();
    // The request has reached the files, so the centre is destroyed mid-download.
    QTRY_COMPARE_WITH_TIMEOUT(mFiles->requestsFor(feedUrl), 1, EventTimeout);
    center.reset();
    // Released only after the centre is gone.
    mFiles->release();
    // Waits until the global pool's work is done, so anything the ended download started has run
    // before the checks.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(EventTimeout));
    // Handles any queued event that would have reached the centre.
    QCoreApplication::processEvents();
    QCOMPARE(received.size(), 0);
    QCOMPARE(QSettings().allKeys(), keys);
}

void TestMessageCenter::boundedFeeds_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("delivered");

    // The root and a message are two levels: the nesting inside the message adds to them.
    QTest::newRow("256 levels deep is read")
        << feedOf(message("A") + message("B", nested(254))) << QStringList{"A"};
    // Root, message and 255 nested levels make 257.
    QTest::newRow("257 levels deep is refused")
        << feedOf(message("A") + message("B", nested(255))) << QStringList();
    QTest::newRow("nested 25,000 deep is refused")
        << feedOf(message("A") + message("B", nested(25000))) << QStringList();
    // A document type is refused however harmless; the entity bomb once took a minute and
    // gigabytes before the job threw out of its future.
    QTest::newRow("document type is refused")
        << XmlTesting::plainDtd() + feedOf(message("A") + message("B", "<title>&b;</title>"))
        << QStringList();
    // References to the bomb's entities, put into B's title.
    const QString references = QString::fromLatin1(XmlTesting::entityReferences());
    QTest::newRow("entity bomb is refused")
        << XmlTesting::entityBombDtd()
               + feedOf(message("A") + message("B", "<title>" + references + "</title>"))
        << QStringList();
    // "name", "value" and 254 more: 256 attributes on one element.
    const QString flooded = "<attribute name=\"n\" value=\"v\""
                            + QString::fromLatin1(XmlTesting::attributeFlood(254));
    // Exactly 256 attributes are read; one more, x="", makes the whole feed refused.
    QTest::newRow("256 attributes on an element are read")
        << feedOf(message("A") + message("B", "<attributes>" + flooded + "/></attributes>"))
        << QStringList{"A"};
    QTest::newRow("257 attributes on an element are refused")
        << feedOf(message("A") + message("B", "<attributes>" + flooded + " x=\"\"/></attributes>"))
        << QStringList();
    // The flood sits on a message element itself.
    QTest::newRow("100,000 attributes are refused")
        << feedOf(message("A") + "<message" + QString::fromLatin1(XmlTesting::attributeFlood(100000))
                  + "/>")
        << QStringList();
}

// A feed beyond the bounds is refused whole, and the next download still works.
void TestMessageCenter::boundedFeeds()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, delivered);
    mFiles->serve(feedUrl, body.toStdString());
    const auto center = makeCenter();
    QSignalSpy received(center.get(), &MessageCenter::messageReceived);

    // A refused feed delivers nothing and arms idle. A read one delivers A and retries, since B
    // follows.
    QCOMPARE(download(*center), delivered.isEmpty() ? MessageCenter::idleDelayMs
                                                    : MessageCenter::retryDelayMs);
    QCOMPARE(receivedIds(received), delivered);

    // Only C: the refusal left the centre able to read the next feed.
    mFiles->serve(feedUrl, feedOf(message("C")).toStdString());
    QCOMPARE(download(*center), MessageCenter::idleDelayMs);
    QCOMPARE(receivedIds(received), delivered + QStringList{"C"});
}

// A feed that repeats one message shown before thousands of times costs one short line a
// download, and writes nothing to the settings.
void TestMessageCenter::filteredMessagesAreOneLogLine()
{
    QSettings settings;
    // The line break is percent-encoded in the key and in the log, so the log shows %0A, not a new
    // line.
    settings.setValue(Feedback::messageFlagKey("shown\nforged line"), 1);
    settings.sync();
    // The file's size before, to show that the downloads write nothing.
    const qint64 settingsBytes = QFileInfo(settings.fileName()).size();
    // 9001 copies of the same flagged message.
    mFiles->serve(feedUrl, feedOf(message("shown\nforged line").repeated(9001)).toStdString());
    const auto center = makeCenter();
    QSignalSpy received(center.get(), &MessageCenter::messageReceived);

    for (int i = 0; i < 3; ++i) {
        // Captures the log of this download alone.
        vantel::testing_support::captured_log log;
        QCOMPARE(download(*center), MessageCenter::idleDelayMs);
        const QString text = QString::fromStdString(log.text());
        const QStringList filtered =
            text.split(QLatin1Char('\n')).filter(QStringLiteral("Filtered"));
        // One line per download: the count, the first encoded id and "...".
        QCOMPARE(filtered, QStringList{"info: Filtered 9001 messages shown before: "
                                       "\"shown%0Aforged%20line\", ..."});
        // The whole capture stays under 400 characters, however many messages were filtered.
        QVERIFY2(text.size() < 400, qPrintable(text.left(400)));
    }
    QCOMPARE(received.size(), 0);
    settings.sync();
    // Same size: no flag was rewritten.
    QCOMPARE(QFileInfo(settings.fileName()).size(), settingsBytes);
}

void TestMessageCenter::deliveredFlagsStayBounded_data()
{
    QTest::addColumn<int>("storedBefore");
    QTest::addColumn<int>("downloads");
    QTest::addColumn<bool>("newIdEachDownload");

    // 10,000 old flags with an ordinary feed of two messages; or, with no old flags, one new id
    // per download for more downloads than the bound holds.
    QTest::newRow("10,000 flags from before, an ordinary feed") << 10000 << 3 << false;
    QTest::newRow("a new id at every download") << 0 << MessageCenter::maxDeliveredFlags + 60
                                                << true;
}

// However many messages were delivered, the settings keep the flags of the latest few
// hundred, so the file stays small; the latest deliveries stay flagged.
void TestMessageCenter::deliveredFlagsStayBounded()
{
    QFETCH(int, storedBefore);
    QFETCH(int, downloads);
    QFETCH(bool, newIdEachDownload);
    // Ids as long as a feed may give them.
    const auto id = [](const QString &name) {
        // Like longId, but filled with 'x'.
        return name + QString(Feedback::messageIdLimit - name.size(), QLatin1Char('x'));
    };
    {
        QSettings settings;
        for (int i = 0; i < storedBefore; ++i)
            settings.setValue(Feedback::messageFlagKey(id(QStringLiteral("old%1-").arg(i))), true);
    }
    const auto center = makeCenter();
    QSignalSpy received(center.get(), &MessageCenter::messageReceived);
    for (int i = 0; i < downloads; ++i) {
        mFiles->serve(feedUrl, feedOf(newIdEachDownload
                                          ? message(id(QStringLiteral("new%1-").arg(i)))
                                          : message(id("new0-")) + message(id("new1-")))
                                   .toStdString());
        // A positive delay: the download ended before the timeout (-2).
        QVERIFY(download(*center) > 0);
    }

    QSettings settings;
    settings.beginGroup(QStringLiteral("MessageCenter"));
    const int flags = settings.childKeys().size();
    settings.endGroup();
    settings.sync();
    QVERIFY2(flags <= MessageCenter::maxDeliveredFlags, qPrintable(QString::number(flags)));
    const qint64 bytes = QFileInfo(settings.fileName()).size();
    // At most 400 bytes per flag, with ids of messageIdLimit characters.
    QVERIFY2(bytes < MessageCenter::maxDeliveredFlags * 400, qPrintable(QString::number(bytes)));
    const QStringList delivered = receivedIds(received);
    // The ordinary feed's two messages come once over three downloads.
    QCOMPARE(delivered.size(), newIdEachDownload ? downloads : 2);
    // The latest deliveries are still flagged, so the oldest flags were the ones forgotten.
    for (const QString &latest : delivered.mid(delivered.size() - 10))
        QVERIFY2(settings.value(Feedback::messageFlagKey(latest)).toBool(), qPrintable(latest));
}

// The flags forgotten are the oldest: a feed's messages, delivered one a download after
// hundreds of others, are each delivered once, however often the feed comes again.
void TestMessageCenter::ordinaryFeedNeverShowsAMessageTwice()
{
    {
        QSettings settings;
        // Twice the bound of other ids, all older than anything delivered here.
        for (int i = 0; i < 2 * MessageCenter::maxDeliveredFlags; ++i)
            settings.setValue(Feedback::messageFlagKey(QStringLiteral("other-%1").arg(i)), true);
    }
    // P, then 40 news items over 60 downloads: one news item each for the first 40, and P every
    // time.
    QString feed = message("P", "<permanent>true</permanent>");
    for (int i = 0; i < 40; ++i)
        feed += message(QStringLiteral("news-%1").arg(i));
    mFiles->serve(feedUrl, feedOf(feed).toStdString());
    const auto center = makeCenter();
    QSignalSpy received(center.get(), &MessageCenter::messageReceived);

    for (int i = 0; i < 60; ++i)
        QVERIFY(download(*center) > 0);
    QStringList news = receivedIds(received);
    // P comes with each of the 60 downloads.
    QCOMPARE(news.removeAll(QStringLiteral("P")), 60);
    QCOMPARE(news.size(), 40);
    // No news item came twice.
    QCOMPARE(news.removeDuplicates(), 0);
    QSettings settings;
    settings.beginGroup(QStringLiteral("MessageCenter"));
    // Exactly the bound remains.
    QCOMPARE(settings.childKeys().size(), MessageCenter::maxDeliveredFlags);
}

void TestMessageCenter::firstDownloadForgetsOldFlagsOffTheGuiThread_data()
{
    QTest::addColumn<int>("heldBefore");

    QTest::newRow("10,000 long ids from before, a new message") << 0;
    QTest::newRow("10,000 long ids from before, 100 of them and a new one in the feed") << 100;
}

// A settings file of 10,000 long flags from before, 25 MB: the first download keeps the
// latest few hundred and those of the feed's messages, and forgets the others before the GUI
// thread delivers, so the window goes on answering while the file is read and written anew.
void TestMessageCenter::firstDownloadForgetsOldFlagsOffTheGuiThread()
{
    QFETCH(int, heldBefore);
    const QStringList before = storeLongFlags(10000);
    QString feed;
    // The first heldBefore old ids are also in the feed, so their flags must survive the trim.
    for (const QString &id : before.mid(0, heldBefore))
        feed += message(id);
    mFiles->serve(feedUrl, feedOf(feed + message("new")).toStdString());
    const auto center = makeCenter();
    QSignalSpy received(center.get(), &MessageCenter::messageReceived);
    int flagsAtDelivery = -1;
    // Counted in the slot, when the GUI thread gets the message, to see how many flags exist then.
    connect(center.get(), &MessageCenter::messageReceived, this,
            [&flagsAtDelivery] { flagsAtDelivery = flagCount(); });

    std::vector<std::thread::id> trims;
    {
        // Records the threads that log a line containing "Forgot ". Scoped so the sink is removed
        // before the checks.
        LoggingThreads trimLines("Forgot ");
        QCOMPARE(download(*center), MessageCenter::idleDelayMs);
        trims = trimLines.threads();
    }

    // The bound, or more when the feed's old ids plus the new one exceed it: heldBefore 100 keeps
    // max(maxDeliveredFlags, 101).
    const int kept = std::max(MessageCenter::maxDeliveredFlags, heldBefore + 1);
    QCOMPARE(receivedIds(received), QStringList{"new"});
    // With the flag of the message delivered.
    QVERIFY2(flagsAtDelivery <= kept + 1, qPrintable(QString::number(flagsAtDelivery)));
    // After the download exactly kept flags remain.
    QCOMPARE(flagCount(), kept);
    // The trim and its write of the file ran once, on a thread of their own: whatever the
    // machine's load, the GUI thread never held them.
    QCOMPARE(trims.size(), std::size_t(1));
    // The trim's line came from a thread other than the test's.
    QVERIFY(trims.front() != std::this_thread::get_id());
    // Those the feed holds stay flagged: nothing comes twice.
    QVERIFY(download(*center) > 0);
    // Still one delivery: the feed's old ids kept their flags.
    QCOMPARE(received.size(), 1);
}

void TestMessageCenter::flagSetDuringATrimIsKept_data()
{
    QTest::addColumn<bool>("whileTrimming");

    QTest::newRow("set after the trim read the flags") << false;
    QTest::newRow("set while the trim runs on another thread") << true;
}

// A trim forgets what it read as the oldest; a flag set again after it read them is the
// latest, and stays: forgotten, its message would come once more.
void TestMessageCenter::flagSetDuringATrimIsKept()
{
    QFETCH(bool, whileTrimming);
    const QStringList before = storeLongFlags(10000);
    // The first 100 old ids, delivered again.
    const QStringList again = before.mid(0, 100);
    QSettings settings;
    // Uses the test thread's QSettings; the trim thread builds its own.
    Feedback::DeliveredFlags delivered(settings);
    const auto deliverAgain = [&again, &delivered] {
        for (const QString &id : again)
            delivered.add(id);
    };
    // read: the trim thread has built its DeliveredFlags. go: it may trim. The row decides whether
    // deliverAgain runs before or while the trim runs.
    std::promise<void> read;
    std::promise<void> go;
    std::thread trim([&read, &go] {
        QSettings settings;
        Feedback::DeliveredFlags flags(settings);
        read.set_value();
        go.get_future().wait();
        // Forgets the oldest down to the bound, with an empty second argument.
        flags.forgetOldest(MessageCenter::maxDeliveredFlags, {});
    });
    read.get_future().wait();
    if (whileTrimming) {
        go.set_value();
        deliverAgain();
    } else {
        deliverAgain();
        go.set_value();
    }
    trim.join();

    for (const QString &id : again)
        QVERIFY2(settings.contains(Feedback::messageFlagKey(id)), qPrintable(id.left(8)));
    // At most the bound plus the ids added again.
    QVERIFY(flagCount() <= MessageCenter::maxDeliveredFlags + again.size());
}

// A message the receiver has no room for is neither delivered nor flagged: the next download
// comes in 15 minutes and brings it once there is room.
void TestMessageCenter::declinedMessageComesWithALaterDownload()
{
    mFiles->serve(feedUrl, feedOf(message("P", "<permanent>true</permanent>") + message("A")
                                  + message("B"))
                               .toStdString());
    const auto center = makeCenter();
    QSignalSpy received(center.get(), &MessageCenter::messageReceived);
    // Ids the receiver accepts; the acceptance runs for each message.
    QStringList room{"P", "A"};
    center->setAcceptance([&room](const Message &m) { return room.contains(m.id); });

    // P goes out as the new message and A waits, so retry.
    QCOMPARE(download(*center), MessageCenter::retryDelayMs);
    // P again, then A.
    QCOMPARE(download(*center), MessageCenter::retryDelayMs);
    QCOMPARE(receivedIds(received), (QStringList{"P", "P", "A"}));
    // P alone; B is declined and unflagged, so retry.
    QCOMPARE(download(*center), MessageCenter::retryDelayMs);
    QCOMPARE(receivedIds(received), (QStringList{"P", "P", "A", "P"}));
    QVERIFY(!QSettings().contains(Feedback::messageFlagKey("B")));

    room.clear();
    // Nothing is accepted or delivered, yet the download still retries.
    QCOMPARE(download(*center), MessageCenter::retryDelayMs);
    QCOMPARE(received.size(), 4);
    room << "P" << "B";
    // B is delivered and the end reached, so idle.
    QCOMPARE(download(*center), MessageCenter::idleDelayMs);
    QCOMPARE(receivedIds(received), (QStringList{"P", "P", "A", "P", "P", "B"}));
}

QTEST_GUILESS_MAIN(TestMessageCenter)
#include "tst_messagecenter.moc"
