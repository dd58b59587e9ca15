#include "feedback/messagecenter.h"

#include "base/log.h"
#include "feedback/feedjob.h"
#include "feedback/messagepass.h"

#include <QSettings>
#include <QTimer>

#include <utility>

namespace Feedback {

namespace {

struct Download
{
    bool ok = false;
    QList<Message> messages;
};

const int registered = (registerMetaTypesAtStartup(), 0);

} // namespace

MessageCenter::MessageCenter(std::shared_ptr<Fetcher> fetcher, Parameters parameters,
                             QObject *parent)
    : QObject(parent)
    , mFetcher(std::move(fetcher))
    , mParameters(std::move(parameters))
    , mTimer(new QTimer(this))
{
    mTimer->setSingleShot(true);
    connect(mTimer, &QTimer::timeout, this, &MessageCenter::reload);
}

MessageCenter::~MessageCenter() = default;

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
    // The feed is parsed in the job as well: a megabyte of XML would hold the GUI thread. The
    // job keeps its own reference to the fetcher; its result is dropped with this object.
    MessageAudience audience{mParameters.version, mParameters.platform, mParameters.runCount, {}};
    runFeedJob(
        this,
        [fetcher = mFetcher, url = mParameters.url.toStdString(), audience]() mutable {
            std::string body;
            Download download;
            download.ok = fetchBounded(fetcher.get(), url, feedSizeLimit, body);
            if (download.ok) {
                audience.now = QDateTime::currentDateTime();
                download.messages = parseMessages(QByteArray::fromStdString(body), audience);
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
    const MessagePass pass = walkMessages(messages, [&settings](const QString &id) {
        return settings.value(messageFlagKey(id), false).toBool();
    });
    for (const int i : pass.filtered)
        mLogger.info(QStringLiteral("Filtered message \"%1\" (shown=1 && !message.permanent=0)")
                         .arg(messages.at(i).title));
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
        settings.setValue(messageFlagKey(message.id), true);
        emit messageReceived(message);
    }
    return complete;
}

} // namespace Feedback
