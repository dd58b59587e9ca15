#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>

namespace Feedback {

struct MessageAction
{
    QString title; // one line, within messageActionTitleLength
    QString url; // an http or https address
};

// A remote announcement as the messages feed gives it, its texts within what a card shows.
struct Message
{
    QString id; // never empty
    QString title; // within messageTitleLength
    QString content; // never empty; within messageContentLength
    bool permanent = false;
    QList<MessageAction> actions; // those of the feed that open a web page
    QMap<QString, QString> attributes;
};

// What a message's conditions are judged against.
struct MessageAudience
{
    QString version;
    QString platform;
    int runCount = 0;
    QDateTime now;
};

// Ids longer than this drop their message: the id becomes a settings key.
constexpr int messageIdLimit = 256;

// What a card shows of a message's texts, as Base::boundedText gives them. The title's two
// lines of 230 pixels hold some 115 of the narrowest letters; the content's area shows seven
// lines of 252 pixels (250 to 470 letters) and scrolls; a button's label is one short line.
constexpr int messageTitleLength = 150;
constexpr int messageContentLength = 600;
constexpr int messageActionTitleLength = 40;

// The messages of the feed `body` (UTF-8 XML) meant for `audience`, in document order. A body
// that is not XML, or is larger or deeper than Base::XmlBounds allows, gives none. Titles,
// contents and action titles are kept as the feed gives them, line breaks and blanks
// included (the card lays out their lines), within the lengths above (Base::boundedText): Qt
// would take minutes to lay out a long one on the GUI thread. An empty content drops its
// message. Any thread.
[[nodiscard]] QList<Message> parseMessages(const QByteArray &body, const MessageAudience &audience);

// The settings key of a message's delivered flag: "MessageCenter/" and the percent-encoded id
// (ids of letters, digits and "-._~" are kept as they are).
[[nodiscard]] QString messageFlagKey(const QString &id);

// Registers Ad, MessageAction and Message with Qt's meta-type system; repeated calls do
// nothing more.
void registerMetaTypes();
// Arranges registerMetaTypes to run when the application object is constructed.
void registerMetaTypesAtStartup();

} // namespace Feedback

Q_DECLARE_METATYPE(Feedback::MessageAction)
Q_DECLARE_METATYPE(Feedback::Message)
