#pragma once

#include "base/classlogger.h"
#include "feedback/fetcher.h"
#include "feedback/message.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QTimer;

namespace Feedback {

// Brings remote announcements to the user: downloads the messages feed at intervals and
// emits messageReceived for each message it delivers, at most one not seen before per
// download and before it at most maxRepeatsPerDownload permanent ones seen before
// (walkMessages). A message the receiver declines (setAcceptance) stays undelivered. The
// delivered flags live in the settings under messageFlagKey, each holding the order of its
// delivery (DeliveredFlags); the maxDeliveredFlags latest are kept, and those of the messages
// the feed holds. The next download comes after 15 minutes while messages may still wait,
// else after 6 hours. GUI thread; the download, the parsing of the feed and the forgetting of
// flags from before it run on Qt's global thread pool, and their result is dropped when the
// message centre is gone.
class MessageCenter : public QObject
{
    Q_OBJECT
public:
    struct Parameters
    {
        QString url;
        QString shortName;
        QString version;
        QString platform;
        int runCount = 0;
    };

    static constexpr int firstDelayMs = 30000;
    static constexpr int retryDelayMs = 900000;
    static constexpr int idleDelayMs = 21600000;
    // Delivered flags kept; older ones are forgotten, except those of the messages the feed
    // just read holds. A feed that changes its ids at every download would otherwise grow
    // the settings file for good (10,000 ids: 25 MB, read at every start).
    static constexpr int maxDeliveredFlags = 300;

    // Whether the receiver takes `message` now; asked on the GUI thread before each delivery.
    using Acceptance = std::function<bool(const Message &message)>;

    MessageCenter(std::shared_ptr<Fetcher> fetcher, Parameters parameters,
                  QObject *parent = nullptr);
    ~MessageCenter() override;

    // The first download in 30 seconds; again restarts the wait.
    void start();
    // Milliseconds the armed timer waits; -1 while idle or downloading.
    [[nodiscard]] int pendingDelay() const;
    // A message `accepts` declines is neither emitted nor flagged as delivered, and the
    // download's pass ends there: a later download brings it again. Without one (the
    // default), every message is taken.
    void setAcceptance(Acceptance accepts);

signals:
    void messageReceived(const Feedback::Message &message);

public slots:
    // Starts one download now; the waiting timer, if any, is stopped until it ends.
    void reload();

private:
    void onDownloaded(bool ok, const QList<Message> &messages);
    // Delivers messages; true when it walked the whole list and delivered all it chose.
    bool filterMessages(const QList<Message> &messages);
    // One line for the messages a pass left out as delivered before.
    void logFiltered(const QList<Message> &messages, const QList<int> &filtered);

    const std::shared_ptr<Fetcher> mFetcher;
    const Parameters mParameters;
    Base::Logger<FeedbackChannel, MessageCenter> mLogger;
    QTimer *mTimer;
    // False once this object is gone; shared with the jobs.
    const std::shared_ptr<std::atomic<bool>> mAlive;
    Acceptance mAccepts;
};

} // namespace Feedback
