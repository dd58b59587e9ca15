#pragma once

#include "base/clock.h"
#include "feedback/fetcher.h"
#include "feedback/httpfetcher.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QTimer;

namespace Feedback {

struct Achievement
{
    QString id; // the counter it watches
    QString title;
    QString logo; // an http or https address, else empty
    QString url;  // an http or https address, else empty
    int limit = 0;
};

// The achievements of the feed `body` (UTF-8 XML, every child of the root one entry) by key
// "<id>-<limit>"; of two entries with one key the first wins. Empty when the body is not XML
// or is larger or deeper than Base::XmlBounds allows. Any thread.
[[nodiscard]] QMap<QString, Achievement> parseAchievements(const QByteArray &body);

// An announced achievement's logo: scaled to 75 logical pixels high; null when none.
struct LogoData
{
    QPixmap pixmap;
    QString url;
};

// Counts achievements: one persistent counter per id ("Gamification/<id>"), the achievements
// on offer from a feed, and one announcement through `unlocked` whenever a counter reaches an
// achievement's limit, in the order reached, at least 61 seconds apart, each with its logo
// (fetched once per achievement). A limit crossed while the feed still loads is announced
// once it has arrived. GUI thread; the feed and the logos load on Qt's global
// thread pool, and results for a destroyed service are dropped.
class Gamification : public QObject
{
    Q_OBJECT
public:
    static constexpr int logoHeight = 75;
    static constexpr int unlockSpacingSeconds = 61;

    // Test seams: the clock that spaces the announcements (the steady clock when null) and
    // how often the queue is looked at.
    struct Timing
    {
        std::shared_ptr<const Base::Clock> clock;
        int tickMs = 5000;
    };

    // A new service that instance() returns; the caller keeps the only strong reference.
    [[nodiscard]] static QSharedPointer<Gamification>
    create(std::shared_ptr<Fetcher> fetcher, const QString &pageUrl, const QString &feedUrl);
    [[nodiscard]] static QSharedPointer<Gamification>
    create(std::shared_ptr<Fetcher> fetcher, const QString &pageUrl, const QString &feedUrl,
           Timing timing);
    // The same over the application's HTTP client, with copies of `context` and short
    // time-outs.
    [[nodiscard]] static QSharedPointer<Gamification>
    create(const vantel::http::HttpApplicationContext &context, const QString &pageUrl,
           const QString &feedUrl);
    [[nodiscard]] static Gamification *instance();

    ~Gamification() override;

    // Writes the counter; announces nothing.
    Q_INVOKABLE void reset(const QString &achievementId, int value);
    // Raises the counter to `value` (never lowers it) and announces every limit passed, the
    // lowest first.
    Q_INVOKABLE void set(const QString &achievementId, int value);
    Q_INVOKABLE void increment(const QString &achievementId);
    // The achievements page listing what is reached, with the locale item.
    Q_INVOKABLE QString achievementsUrl() const;

    [[nodiscard]] bool isFeedLoaded() const { return mFeedLoaded; }

signals:
    void unlocked(const QString &id, const QString &title, const Feedback::LogoData &logo,
                  const QString &url);
    void feedLoaded();

protected:
    Gamification(std::shared_ptr<Fetcher> fetcher, const QString &pageUrl,
                 const QString &feedUrl, Timing timing);

private:
    struct Move
    {
        QString id;
        int from;
        int to;
    };

    void moveCounter(const QString &achievementId, int from, int to);
    void announceCrossed(const Move &move);
    void fetchLogo(const QString &key);
    void onFeedLoaded(const QMap<QString, Achievement> &achievements);
    void unlockTimeout();

    const std::shared_ptr<Fetcher> mFetcher; // shared with the jobs
    const QString mPageUrl;
    const std::shared_ptr<const Base::Clock> mClock;
    QMap<QString, Achievement> mAchievements; // by key "<id>-<limit>"
    QMap<QString, LogoData> mLogos;     // by key; a null pixmap when none could be had
    QSet<QString> mLogosLoading;        // keys whose logo job runs
    QStringList mUnlockQueue;
    QList<Move> mMovesWhileLoading;
    bool mFeedLoaded = false;
    std::optional<qint64> mLastUnlockMs;
    QTimer *mUnlockTimer;
};

} // namespace Feedback

Q_DECLARE_METATYPE(Feedback::LogoData)
