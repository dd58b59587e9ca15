/*
 * Reads an RSS appcast and picks the update to offer. readAppcast parses the body through
 * readDocument, turning any exception into an unreadable outcome, and readDocument feeds each
 * channel item in order to one Reader. The first item that yields an acceptable candidate becomes
 * the offer, and later items only add their descriptions to its release notes. The scan stops at
 * the first item whose version is empty or not wanted. feedBodyForLog separately renders a feed
 * body as one bounded, escaped line for logs.
 */
#include "softwareupdate/appcast.h"

#include "base/boundedxml.h"
#include "base/version.h"
#include "base/webaddress.h"

#include <QDomDocument>
#include <QDomElement>
#include <QDomNamedNodeMap>

#include <exception>

namespace SoftwareUpdate {

namespace {

// One download chosen from an enclosure: its address, LzmaArchiveKind or ZipArchiveKind, and the
// checksums read beside that address; an empty url means none.
struct Archive
{
    QString url;
    QString kind;
    QString md5;
    QString sha256;
};

// Anything but a web address (file:, javascript:, a bare path) would be opened or fetched
// with the user's rights: such a value counts as absent. XML keeps the blanks around an
// element's text; the rule refuses any left inside.
QString webAddress(const QString &text)
{
    const QString trimmed = text.trimmed();
    return Base::webAddressFromNetwork(trimmed).isEmpty() ? QString() : trimmed;
}

// A conditional version counts only when it is unmarked, or marked beta and betas are on.
bool isConditionalVersionUsable(const QDomElement &conditional, bool betaAccessEnabled)
{
    const QDomNamedNodeMap attributes = conditional.attributes();
    // An element without attributes always passes; with betas off, any attribute at all rules it
    // out.
    for (int i = 0; i < attributes.count(); ++i) {
        if (!betaAccessEnabled || attributes.item(i).nodeName() != "sparkle:beta")
            return false;
    }
    return true;
}

QDomElement versionElement(const QDomElement &item, bool betaAccessEnabled)
{
    // A usable conditional version wins over sparkle:version; an item with neither yields a null
    // element, which readItem skips.
    const QDomElement conditional = item.firstChildElement("sparkle:conditionalVersion");
    if (!conditional.isNull() && isConditionalVersionUsable(conditional, betaAccessEnabled))
        return conditional;
    return item.firstChildElement("sparkle:version");
}

// The lzma archive wins over the zip one; an enclosure without a web address for either
// has no archive at all (an empty one).
Archive archiveOf(const QDomElement &enclosure)
{
    const QString lzma = webAddress(enclosure.attribute("sparkle:urlLzma"));
    if (!lzma.isEmpty()) {
        return Archive{lzma, LzmaArchiveKind, enclosure.attribute("sparkle:md5Lzma"),
                       enclosure.attribute("sparkle:sha256Lzma")};
    }
    const QString zip = webAddress(enclosure.attribute("url"));
    if (!zip.isEmpty())
        return Archive{zip, ZipArchiveKind, enclosure.attribute("md5"),
                       enclosure.attribute("sparkle:sha256")};
    return Archive{};
}

class Reader
{
public:
    // Keeps a reference, so the rules must outlive the Reader; readDocument holds both within one
    // call.
    explicit Reader(const AppcastRules &rules)
        : mRules(rules)
    {
    }

    // False when the scan stops here.
    bool readItem(const QDomElement &item);

    [[nodiscard]] AppcastOutcome outcome() const
    {
        AppcastOutcome outcome;
        if (mFound) {
            outcome.kind = AppcastOutcome::Offer;
            outcome.patch = mOffer;
        }
        return outcome;
    }

private:
    [[nodiscard]] bool isWanted(const QString &version) const
    {
        if (!Base::Version::isLess(mRules.appVersion, version))
            return false;
        // Wanted means newer than the running version and, when a skip version is set, newer than
        // that too.
        return mRules.skipVersion.isEmpty() || Base::Version::isLess(mRules.skipVersion, version);
    }

    bool offer(const QDomElement &item, Patch candidate);

    const AppcastRules &mRules;
    Patch mOffer;
    bool mFound = false;
};

bool Reader::readItem(const QDomElement &item)
{
    const QDomElement version = versionElement(item, mRules.betaAccessEnabled);
    if (version.isNull())
        return true;
    const QString itemVersion = version.text();
    // Returning false here ends the whole scan, not just this item.
    if (itemVersion.isEmpty() || !isWanted(itemVersion))
        return false;

    // Every item starts from nothing, so what a passed-over item read never reaches a
    // later offer.
    Patch candidate;
    bool blocked = false;
    bool accepted = false;
    Archive archive;
    for (QDomElement enclosure = item.firstChildElement("enclosure"); !enclosure.isNull();
         enclosure = enclosure.nextSiblingElement("enclosure")) {
        const QString os = enclosure.attribute("sparkle:os");
        // An enclosure without sparkle:os fits every platform.
        if (!os.isEmpty() && os != mRules.platform)
            continue;
        // An enclosure may carry its own version; without one, it inherits the item's.
        const QString enclosureVersion = enclosure.attribute("sparkle:version", itemVersion);
        if (!isWanted(enclosureVersion))
            continue;
        // Kept when the enclosure is refused next: a manual offer still names the version.
        candidate.version = enclosureVersion;
        candidate.minimumSystemVersion = enclosure.attribute("sparkle:minimumSystemVersion");
        const QString minimumApplication = enclosure.attribute("sparkle:minimumApplicationVersion");
        if (!minimumApplication.isEmpty()
            && Base::Version::isLess(mRules.appVersion, minimumApplication)) {
            // A too-old running application blocks this enclosure, but the search goes on, so a
            // later enclosure in the same item can still be accepted.
            blocked = true;
            continue;
        }
        archive = archiveOf(enclosure);
        accepted = true;
        break;
    }

    // Items with no enclosure for this platform and version are passed over, and the scan
    // continues.
    if (!accepted && !blocked)
        return true;
    if (mFound) {
        // Once an offer exists, each later wanted item, accepted or blocked, only contributes its
        // description.
        mOffer.releaseNotes.append(item.firstChildElement("description").text());
        return true;
    }
    if (accepted && !archive.url.isEmpty()) {
        candidate.archiveUrl = archive.url;
        candidate.archiveKind = archive.kind;
        candidate.md5 = archive.md5;
        candidate.sha256 = archive.sha256;
        // An unset mustInstallByHand callback counts as false.
        candidate.manual = mRules.mustInstallByHand && mRules.mustInstallByHand();
    } else {
        // A blocked item, or one whose chosen enclosure gave no web address, can only be offered
        // for manual installation.
        candidate.manual = true;
    }
    return offer(item, std::move(candidate));
}

bool Reader::offer(const QDomElement &item, Patch candidate)
{
    candidate.link = webAddress(item.firstChildElement("link").text());
    // A manual offer without a web link is dropped and the scan moves on, so a later item may
    // still become the offer.
    if (candidate.manual && candidate.link.isEmpty())
        return true;
    candidate.title = item.firstChildElement("title").text();
    candidate.pubDate =
        QDateTime::fromString(item.firstChildElement("pubDate").text(), Qt::RFC2822Date);
    candidate.releaseNotes.append(item.firstChildElement("description").text());
    mOffer = std::move(candidate);
    mFound = true;
    return true;
}

AppcastOutcome unreadable(const char *error)
{
    AppcastOutcome outcome;
    outcome.kind = AppcastOutcome::Unreadable;
    outcome.error = QString::fromLatin1(error);
    return outcome;
}

AppcastOutcome readDocument(const QByteArray &body, const AppcastRules &rules)
{
    QDomDocument document;
    // A body that loadBoundedXml does not report as Loaded gives the refused outcome rather than
    // the invalid-data one.
    if (Base::loadBoundedXml(document, body, Base::XmlEncoding::Declared) != Base::XmlLoad::Loaded)
        return AppcastOutcome::refused();
    const QDomElement channel = document.documentElement().firstChildElement("channel");
    if (channel.isNull())
        return unreadable("invalid xml data");
    Reader reader(rules);
    for (QDomElement item = channel.firstChildElement("item"); !item.isNull();
         item = item.nextSiblingElement("item")) {
        if (!reader.readItem(item))
            break;
    }
    return reader.outcome();
}

} // namespace

AppcastOutcome AppcastOutcome::refused()
{
    return unreadable("can't read xml data");
}

AppcastOutcome AppcastOutcome::threw()
{
    return unreadable("xml parse exception");
}

AppcastOutcome readAppcast(const QByteArray &body, const AppcastRules &rules)
{
    try {
        return readDocument(body, rules);
    } catch (...) {
        return AppcastOutcome::threw();
    }
}

QString feedBodyForLog(const QByteArray &body)
{
    constexpr int limit = 2048;
    const int nul = body.indexOf('\0');
    // Bytes from the first NUL on are never shown.
    int end = nul < 0 ? body.size() : nul;
    const bool cut = end > limit;
    if (cut) {
        end = limit;
        // Never split a UTF-8 sequence: back up to its lead byte.
        while (end > 0 && (static_cast<unsigned char>(body[end]) & 0xC0) == 0x80)
            --end;
    }
    const QString text = QString::fromUtf8(body.constData(), end);
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        // Backslashes are doubled so that the escapes written below cannot be confused with text
        // of the body.
        if (c == '\\')
            escaped += QLatin1String("\\\\");
        else if (c == '\n')
            escaped += QLatin1String("\\n");
        else if (c == '\r')
            escaped += QLatin1String("\\r");
        else if (c == '\t')
            escaped += QLatin1String("\\t");
        else if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
                 || c.category() == QChar::Separator_Paragraph)
            escaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            escaped += c;
    }
    if (cut)
        escaped += QStringLiteral("... (cut, %1 bytes)").arg(nul < 0 ? body.size() : nul);
    return escaped;
}

} // namespace SoftwareUpdate
