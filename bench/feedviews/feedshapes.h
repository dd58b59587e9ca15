// The hostile feed texts the view bench lays out: messages as the messages feed brings them
// and offers as the appcast brings them.
#pragma once

#include <QByteArray>
#include <QString>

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

[[nodiscard]] std::vector<CardShape> cardShapes();
[[nodiscard]] std::vector<OfferShape> offerShapes();

// The feeds as a server sends them (UTF-8 XML).
[[nodiscard]] QByteArray messagesFeed(const CardShape &shape);
[[nodiscard]] QByteArray appcastFeed(const OfferShape &shape);

// The id of the i-th permanent message of a shape.
[[nodiscard]] QString permanentId(int i);

} // namespace FeedBench
