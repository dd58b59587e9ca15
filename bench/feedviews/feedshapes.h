// The hostile feed texts the view bench lays out: messages as the messages feed brings them
// and offers as the appcast brings them.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace FeedBench {

// One download of the messages feed.
struct CardShape
{
    QByteArray name;
    QString title;
    QString content;
    // The first action's text; with `actionUrl`, the action is in the feed when either is set.
    QString label = {};
    QString actionUrl = {};
    // More than 0: the feed holds this many permanent messages, all already shown.
    int permanent = 0;
};

// One appcast: a manual offer of a newer version.
struct OfferShape
{
    QByteArray name;
    QString minimumSystemVersion;
    QString note; // the item's description (HTML)
    QString link = QStringLiteral("https://127.0.0.1/download");
};

// Downloads of the messages feed one after the other, as the application makes them every 15
// minutes: what they write to disk and leave in the notification centre.
struct DownloadShape
{
    QByteArray name;
    int downloads = 1;
    // The feed of the download of this index, from 0.
    std::function<QByteArray(int download)> feed;
    // Ids delivered in an earlier run, in the settings as an earlier version wrote them.
    QStringList shownBefore = {};
};

[[nodiscard]] std::vector<CardShape> cardShapes();
[[nodiscard]] std::vector<DownloadShape> downloadShapes();
[[nodiscard]] std::vector<OfferShape> offerShapes();

// The feeds as a server sends them (UTF-8 XML).
[[nodiscard]] QByteArray messagesFeed(const CardShape &shape);
[[nodiscard]] QByteArray appcastFeed(const OfferShape &shape);

// The id of the i-th permanent message of a shape.
[[nodiscard]] QString permanentId(int i);

} // namespace FeedBench
