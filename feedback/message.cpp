/*
 * Turns the messages feed into Message values. parseMessages loads the body as bounded XML and
 * hands each message element to readMessage. readMessage first checks the element's platform,
 * date, version and launch conditions against the audience, then reads and bounds its id, texts,
 * actions and attributes. A message that fails any condition, or has a bad id or empty content, is
 * skipped without a report. messageFlagKey names the setting that marks a message delivered, and
 * the two registration functions enter the types in Qt's meta-type system.
 */
#include "feedback/message.h"

#include "base/boundedtext.h"
#include "base/boundedxml.h"
#include "base/version.h"
#include "feedback/advertisement.h"
#include "feedback/fetcher.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QDomElement>
#include <QUrl>

#include <optional>

namespace Feedback {

namespace {

// Any text that is not a whole decimal number, empty included, reads as 0. A garbled bound then
// compares as 0, and a garbled "each" drops the message.
int readInt(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

QStringList platformNames(const QDomElement &platforms)
{
    QStringList names;
    for (QDomElement platform = platforms.firstChildElement(QStringLiteral("platform"));
         !platform.isNull(); platform = platform.nextSiblingElement(QStringLiteral("platform")))
        names << platform.attribute(QStringLiteral("name"));
    return names;
}

bool platformFits(const QDomElement &message, const MessageAudience &audience)
{
    const QStringList names = platformNames(message.firstChildElement(QStringLiteral("platforms")));
    // No platform elements means every platform. Otherwise the audience's platform must equal one
    // name, ignoring case: "Windows" fits a platform named "windows".
    return names.isEmpty() || names.contains(audience.platform, Qt::CaseInsensitive);
}

// An unreadable date cannot be compared, so it drops the message rather than letting it
// through at any time.
bool dateFits(const QDomElement &date, const MessageAudience &audience)
{
    const QString from = date.attribute(QStringLiteral("from"));
    const QString to = date.attribute(QStringLiteral("to"));
    // A missing date element gives empty attributes, so it passes. Both bounds are inclusive: a
    // message whose "from" is exactly now is kept.
    if (!from.isEmpty()) {
        const QDateTime start = QDateTime::fromString(from, Qt::RFC2822Date);
        if (!start.isValid() || audience.now < start)
            return false;
    }
    if (!to.isEmpty()) {
        const QDateTime end = QDateTime::fromString(to, Qt::RFC2822Date);
        if (!end.isValid() || end < audience.now)
            return false;
    }
    return true;
}

bool versionFits(const QDomElement &version, const MessageAudience &audience)
{
    const QString exact = version.attribute(QStringLiteral("exact"));
    const QString minimum = version.attribute(QStringLiteral("minimum"));
    const QString maximum = version.attribute(QStringLiteral("maximum"));
    // "exact" is compared as plain text. "minimum" and "maximum" go through Base::Version::isLess
    // and are inclusive: a version equal to either bound passes.
    if (!exact.isEmpty() && exact != audience.version)
        return false;
    if (!minimum.isEmpty() && Base::Version::isLess(audience.version, minimum))
        return false;
    return maximum.isEmpty() || !Base::Version::isLess(maximum, audience.version);
}

// "each" is a divisor: one that reads as 0 or less drops the message.
bool launchFits(const QDomElement &launch, const MessageAudience &audience)
{
    const QString exact = launch.attribute(QStringLiteral("exact"));
    const QString minimum = launch.attribute(QStringLiteral("minimum"));
    const QString maximum = launch.attribute(QStringLiteral("maximum"));
    const QString each = launch.attribute(QStringLiteral("each"));
    // Unlike the version, "maximum" is exclusive here. With minimum 3 and maximum 5, runs 3 and 4
    // pass. With each 5, runs 0, 5, 10 and so on pass.
    const int run = audience.runCount;
    if (!exact.isEmpty() && run != readInt(exact))
        return false;
    if (!minimum.isEmpty() && run < readInt(minimum))
        return false;
    if (!maximum.isEmpty() && run >= readInt(maximum))
        return false;
    if (!each.isEmpty()) {
        const int divisor = readInt(each);
        if (divisor <= 0 || run % divisor != 0)
            return false;
    }
    return true;
}

// The conditions come first, so a message meant for another audience is dropped before any of its
// texts are read.
std::optional<Message> readMessage(const QDomElement &element, const MessageAudience &audience)
{
    // A missing child is a null element, whose text and attributes read as empty.
    const auto child = [&](const char *name) { return element.firstChildElement(QLatin1String(name)); };
    if (!platformFits(element, audience) || !dateFits(child("date"), audience) ||
        !versionFits(child("version"), audience) || !launchFits(child("launch"), audience))
        return std::nullopt;

    Message message;
    message.id = child("id").text();
    if (message.id.isEmpty() || message.id.size() > messageIdLimit)
        return std::nullopt;
    // Only the text "true", in any letter case and with no blanks around it, makes a message
    // permanent. Anything else, absence included, leaves it false.
    message.permanent = child("permanent").text().toLower() == QLatin1String("true");
    message.title = Base::boundedText(child("title").text(), messageTitleLength);
    message.content = Base::boundedText(child("content").text(), messageContentLength);
    if (message.content.isEmpty())
        return std::nullopt;

    const QDomElement actions = child("actions");
    for (QDomElement action = actions.firstChildElement(QStringLiteral("action")); !action.isNull();
         action = action.nextSiblingElement(QStringLiteral("action"))) {
        // An action that opens no web page would become a dead first button and hide the
        // ones after it: it is dropped here.
        const QString url = webAddressOrEmpty(action.attribute(QStringLiteral("url")));
        if (!url.isEmpty())
            message.actions << MessageAction{
                Base::boundedText(action.attribute(QStringLiteral("title")),
                                  messageActionTitleLength),
                url};
    }

    // QMap::insert replaces, so a repeated name keeps its last value. An attribute without a name
    // is stored under the empty key.
    const QDomElement attributes = child("attributes");
    for (QDomElement attribute = attributes.firstChildElement(QStringLiteral("attribute"));
         !attribute.isNull(); attribute = attribute.nextSiblingElement(QStringLiteral("attribute")))
        message.attributes.insert(attribute.attribute(QStringLiteral("name")),
                                  attribute.attribute(QStringLiteral("value")));
    return message;
}

} // namespace

QList<Message> parseMessages(const QByteArray &body, const MessageAudience &audience)
{
    QList<Message> messages;
    QDomDocument document;
    // Any result other than Loaded gives an empty list, so a broken feed looks the same as one
    // with nothing for this audience.
    if (Base::loadBoundedXml(document, body, Base::XmlEncoding::Utf8) != Base::XmlLoad::Loaded)
        return messages;
    const QDomElement root = document.documentElement();
    // Only direct children of the root named "message" are read. Deeper or differently named
    // elements are ignored.
    for (QDomElement element = root.firstChildElement(QStringLiteral("message")); !element.isNull();
         element = element.nextSiblingElement(QStringLiteral("message"))) {
        if (std::optional<Message> message = readMessage(element, audience))
            messages << *message;
    }
    return messages;
}

QString messageFlagKey(const QString &id)
{
    // Percent-encoding keeps QSettings' "/" group separator out of the key: id "a/b" becomes
    // "MessageCenter/a%2Fb", one key rather than a group.
    return QStringLiteral("MessageCenter/") + QString::fromLatin1(QUrl::toPercentEncoding(id));
}

void registerMetaTypes()
{
    qRegisterMetaType<Feedback::Ad>("Feedback::Ad");
    qRegisterMetaType<Feedback::MessageAction>("Feedback::MessageAction");
    qRegisterMetaType<Feedback::Message>("Feedback::Message");
}

void registerMetaTypesAtStartup()
{
    static bool added = false;
    if (added)
        return;
    added = true;
    qAddPreRoutine(registerMetaTypes);
}

} // namespace Feedback
