#include "feedback/messagecenter.h"

#include "base/log.h"
#include "feedback/deliveredflags.h"
#include "feedback/feedjob.h"
#include "feedback/messagepass.h"

#include <QSettings>
#include <QTimer>
#include <QUrl>

#include <utility>

namespace Feedback {

namespace {

struct Download
{
    bool ok = false;
    QList<Message> messages;
};

const int registered = (registerMetaTypesAtStartup(), 0);

// Ids a filtered line names; the count says how many there were.
constexpr int loggedIds = 3;

// Forgets the flags beyond those filterMessages keeps, before the GUI thread reads them: a
// settings file from before the flags were bounded may hold 10,000 long ones, 25 MB. Reading
// them (QSettings keeps no file that large parsed between its objects), forgetting them and
// writing the file anew take half a second on a quiet machine, many on a loaded one. Pool
// thread; it logs a line once the file is written.
void forgetOldFlags(const QList<Message> &held)
{
    QSettings settings;
    DeliveredFlags flags(settings);
    const std::size_t forgotten = flags.forgetOldest(MessageCenter::maxDeliveredFlags, held);
    settings.sync();
    if (forgotten > 0)
        Base::Logger<FeedbackChannel, MessageCenter>().info(
            QStringLiteral("Forgot %1 old delivered flags").arg(forgotten));
}

} // namespace

MessageCenter::MessageCenter(std::shared_ptr<Fetcher> fetcher, Parameters parameters,
                             QObject *parent)
    : QObject(parent)
    , mFetcher(std::move(fetcher))
    , mParameters(std::move(parameters))
    , mTimer(new QTimer(this))
    , mAlive(std::make_shared<std::atomic<bool>>(true))
{
    mTimer->setSingleShot(true);
    connect(mTimer, &QTimer::timeout, this, &MessageCenter::reload);
}

MessageCenter::~MessageCenter()
{
    mAlive->store(false);
}

void MessageCenter::start()
{
    mTimer->start(firstDelayMs);
}

int MessageCenter::pendingDelay() const
{
    return mTimer->isActive() ? mTimer->interval() : -1;
}

void MessageCenter::reload()
{
    // The answer arms the timer again; a reload out of turn must not leave a second cycle.
    mTimer->stop();
    // The feed is parsed in the job as well: a megabyte of XML would hold the GUI thread; so
    // are the old flags forgotten. The job keeps its own reference to the fetcher; its result
    // is dropped with this object, and once it is gone the job leaves the settings alone.
    MessageAudience audience{mParameters.version, mParameters.platform, mParameters.runCount, {}};
    runFeedJob(
        this,
        [fetcher = mFetcher, url = mParameters.url.toStdString(), audience,
         alive = mAlive]() mutable {
            std::string body;
            Download download;
            download.ok = fetchBounded(fetcher.get(), url, feedSizeLimit, body);
            if (download.ok) {
                audience.now = QDateTime::currentDateTime();
                download.messages = parseMessages(QByteArray::fromStdString(body), audience);
                if (alive->load())
                    forgetOldFlags(download.messages);
            }
            return download;
        },
        Download{}, [this](const Download &download) { onDownloaded(download.ok, download.messages); });
}

void MessageCenter::onDownloaded(bool ok, const QList<Message> &messages)
{
    if (!ok) {
        mLogger.error(QStringLiteral("failed to download"));
        mTimer->start(idleDelayMs);
        return;
    }
    mLogger.info(QStringLiteral("downloaded"));
    mLogger.info(QStringLiteral("extracting messages"));
    mLogger.info(QStringLiteral("extracted %1 messages").arg(messages.size()));
    mTimer->start(filterMessages(messages) ? idleDelayMs : retryDelayMs);
}

void MessageCenter::setAcceptance(Acceptance accepts)
{
    mAccepts = std::move(accepts);
}

bool MessageCenter::filterMessages(const QList<Message> &messages)
{
    QSettings settings;
    DeliveredFlags flags(settings);
    const MessagePass pass =
        walkMessages(messages, [&flags](const QString &id) { return flags.has(id); });
    logFiltered(messages, pass.filtered);
    if (pass.heldBack > 0)
        mLogger.info(
            QStringLiteral("Held back %1 permanent messages shown before").arg(pass.heldBack));
    bool complete = pass.complete;
    for (int n = 0; n < pass.delivered.size(); ++n) {
        const Message &message = messages.at(pass.delivered.at(n));
        if (mAccepts && !mAccepts(message)) {
            mLogger.info(QStringLiteral("Left %1 messages for a later download: no room for them")
                             .arg(pass.delivered.size() - n));
            complete = false;
            break;
        }
        flags.add(message.id);
        emit messageReceived(message);
    }
    flags.forgetOldest(maxDeliveredFlags, messages);
    return complete;
}

void MessageCenter::logFiltered(const QList<Message> &messages, const QList<int> &filtered)
{
    if (filtered.isEmpty())
        return;
    // A feed may repeat one id thousands of times at every download: one line, and ids as
    // their settings keys write them, so that no id can start a line of its own.
    QStringList ids;
    for (const int i : filtered) {
        const QString id =
            QLatin1Char('"') + QString::fromLatin1(QUrl::toPercentEncoding(messages.at(i).id))
            + QLatin1Char('"');
        if (!ids.contains(id))
            ids << id;
        if (ids.size() == loggedIds)
            break;
    }
    mLogger.info(QStringLiteral("Filtered %1 messages shown before: %2%3")
                     .arg(filtered.size())
                     .arg(ids.join(QStringLiteral(", ")),
                          ids.size() < filtered.size() ? QStringLiteral(", ...") : QString()));
}

} // namespace Feedback
