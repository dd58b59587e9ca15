#include "softwareupdate/releasenotes.h"

#include "base/webaddress.h"
#include "softwareupdate/patch.h"

#include <QCoreApplication>
#include <QHash>
#include <QStringList>
#include <QUrl>

namespace SoftwareUpdate {

namespace {

bool isKeptTag(const QString &name)
{
    static const QStringList kept = {"p", "br", "ul", "ol", "li", "b", "strong", "i", "em", "a"};
    return kept.contains(name);
}

bool dropsContent(const QString &name)
{
    static const QStringList dropped = {"script", "style", "head", "title", "textarea", "template"};
    return dropped.contains(name);
}

struct Tag
{
    QString name; // lower case
    bool closing = false;
    QString href; // raw value of an href attribute, entities decoded
    int end = 0; // index just past '>'
};

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == '-' || c == ':' || c == '_';
}

QString decodeAttribute(QString value)
{
    value.replace(QLatin1String("&quot;"), QLatin1String("\""));
    value.replace(QLatin1String("&#39;"), QLatin1String("'"));
    value.replace(QLatin1String("&lt;"), QLatin1String("<"));
    value.replace(QLatin1String("&gt;"), QLatin1String(">"));
    value.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return value;
}

enum class TagRead { NotATag, Unterminated, Read };

// Reads the element tag at `from`: '<', an optional '/', a letter, then up to '>'.
TagRead readTag(const QString &html, int from, Tag &tag)
{
    int i = from + 1;
    if (i < html.size() && html[i] == '/') {
        tag.closing = true;
        ++i;
    }
    if (i >= html.size() || !html[i].isLetter())
        return TagRead::NotATag;
    const int nameStart = i;
    while (i < html.size() && isNameChar(html[i]))
        ++i;
    tag.name = html.mid(nameStart, i - nameStart).toLower();
    while (i < html.size()) {
        const QChar c = html[i];
        if (c == '>') {
            tag.end = i + 1;
            return TagRead::Read;
        }
        if (c.isSpace() || c == '/') {
            ++i;
            continue;
        }
        const int attributeStart = i;
        while (i < html.size() && !html[i].isSpace() && html[i] != '=' && html[i] != '>')
            ++i;
        const QString attribute = html.mid(attributeStart, i - attributeStart).toLower();
        while (i < html.size() && html[i].isSpace())
            ++i;
        if (i >= html.size() || html[i] != '=')
            continue;
        ++i;
        while (i < html.size() && html[i].isSpace())
            ++i;
        QString value;
        if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
            const int close = html.indexOf(html[i], i + 1);
            if (close < 0)
                return TagRead::Unterminated;
            value = html.mid(i + 1, close - i - 1);
            i = close + 1;
        } else {
            const int valueStart = i;
            while (i < html.size() && !html[i].isSpace() && html[i] != '>')
                ++i;
            value = html.mid(valueStart, i - valueStart);
        }
        if (attribute == QLatin1String("href"))
            tag.href = decodeAttribute(value);
    }
    return TagRead::Unterminated;
}

// The link as it may appear in the offer, or empty when it is not a plain web address.
QString webLink(const QString &href)
{
    // HTML drops the blanks around an attribute's value; the rule refuses any left inside.
    const QUrl url = Base::webAddressFromNetwork(href.trimmed());
    return url.isEmpty() ? QString() : url.toString(QUrl::FullyEncoded);
}

bool isAsciiDigit(QChar c)
{
    return c >= '0' && c <= '9';
}

bool isAsciiHexDigit(QChar c)
{
    return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isAsciiLetter(QChar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Index just past the run of characters from `from` that pass `test`, taking at most `most`
// of them; -1 when the run is shorter than `least`.
template <typename Test>
int skipRun(const QString &html, int from, int least, int most, Test test)
{
    int i = from;
    while (i < html.size() && i - from < most && test(html[i]))
        ++i;
    return i - from < least ? -1 : i;
}

// Length of the character reference at `from` ("&#65;", "&#x41;", "&amp;" with a name of 2 to
// 32 letters and digits), or 0. Looks at no more than 34 characters, so a text of many '&'
// stays linear.
int referenceLength(const QString &html, int from)
{
    int i = from + 1;
    if (i < html.size() && html[i] == '#') {
        ++i;
        if (i < html.size() && (html[i] == 'x' || html[i] == 'X'))
            i = skipRun(html, i + 1, 1, 6, isAsciiHexDigit);
        else
            i = skipRun(html, i, 1, 7, isAsciiDigit);
    } else if (i < html.size() && isAsciiLetter(html[i])) {
        i = skipRun(html, i + 1, 1, 31, [](QChar c) { return isAsciiLetter(c) || isAsciiDigit(c); });
    } else {
        return 0;
    }
    return i >= 0 && i < html.size() && html[i] == ';' ? i + 1 - from : 0;
}

// Index just past the first `close` from `from` on, or the end of the text without one.
int skipPast(const QString &html, int from, const QString &close)
{
    const int at = html.indexOf(close, from, Qt::CaseInsensitive);
    return at < 0 ? html.size() : at + close.size();
}

} // namespace

QString sanitizeNoteHtml(const QString &html)
{
    QString out;
    QStringList open;
    // How many of each name `open` holds: a closing tag that matches none is passed over
    // without a walk through a long list of open tags.
    QHash<QString, int> openCount;
    int i = 0;
    while (i < html.size()) {
        const QChar c = html[i];
        if (c == '&') {
            const int length = referenceLength(html, i);
            if (length > 0) {
                out += html.midRef(i, length);
                i += length;
            } else {
                out += QLatin1String("&amp;");
                ++i;
            }
            continue;
        }
        if (c == '>') {
            out += QLatin1String("&gt;");
            ++i;
            continue;
        }
        if (c != '<') {
            out += c;
            ++i;
            continue;
        }
        if (html.midRef(i, 4) == QLatin1String("<!--")) {
            i = skipPast(html, i + 4, QStringLiteral("-->"));
            continue;
        }
        if (html.midRef(i, 2) == QLatin1String("<!") || html.midRef(i, 2) == QLatin1String("<?")) {
            i = skipPast(html, i + 2, QStringLiteral(">"));
            continue;
        }
        Tag tag;
        const TagRead read = readTag(html, i, tag);
        if (read == TagRead::Unterminated)
            break; // what follows is inside the broken tag
        if (read == TagRead::NotATag) {
            out += QLatin1String("&lt;");
            ++i;
            continue;
        }
        i = tag.end;
        if (!tag.closing && dropsContent(tag.name)) {
            i = skipPast(html, i, "</" + tag.name);
            i = skipPast(html, i, QStringLiteral(">"));
            continue;
        }
        if (!isKeptTag(tag.name))
            continue;
        if (tag.closing) {
            if (openCount.value(tag.name) == 0)
                continue;
            while (!open.isEmpty()) {
                const QString last = open.takeLast();
                --openCount[last];
                out += "</" + last + '>';
                if (last == tag.name)
                    break;
            }
            continue;
        }
        if (tag.name == QLatin1String("br")) {
            out += QLatin1String("<br>");
            continue;
        }
        if (tag.name == QLatin1String("a")) {
            const QString link = webLink(tag.href);
            if (link.isEmpty())
                continue;
            out += "<a href=\"" + link.toHtmlEscaped() + "\">";
        } else {
            out += '<' + tag.name + '>';
        }
        open.append(tag.name);
        ++openCount[tag.name];
    }
    while (!open.isEmpty())
        out += "</" + open.takeLast() + '>';
    return out;
}

QString releaseNotesHtml(const Patch &patch, int pointSize, const QColor &background)
{
    // The band's placeholders are filled in one pass, so a "%n" in the version stays text.
    static const QString requirementBand = QStringLiteral(
        "<table width=100% style=\"background-color: %3; font-size: %1pt\"; >            "
        "<tr>            "
        "<td style=\"padding-left: 19px; padding-top: 7px; padding-bottom: 7px; "
        "padding-right: 7px\">            "
        "%2            "
        "</td>            "
        "</table>            "
        "<table width=100% height=1 style=\"background-color: %4;\"><tr><td></td></tr></table>"
        "            "
        "<table width=100% height=12><tr><td></td></tr></table>");
    static const QString gap = QStringLiteral(
        "<table width=100% height=12><tr><td></td></tr></table>");

    QString html;
    if (!patch.minimumSystemVersion.isEmpty()) {
        const QString requirement = QCoreApplication::translate(
                                        "SoftwareUpdate::UpdateView",
                                        "Requires Ubuntu %1 or another compatible Linux")
                                        .arg(patch.minimumSystemVersion.toHtmlEscaped());
        const bool dark = background.lightness() < 100;
        html += requirementBand.arg(QString::number(pointSize), requirement,
                                    QString::fromLatin1(dark ? "#00040E" : "#fffbf1"),
                                    QString::fromLatin1(dark ? "#000F2B" : "#fff0d4"));
    }
    for (const QString &note : patch.releaseNotes)
        html += sanitizeNoteHtml(note) + gap;
    return html;
}

} // namespace SoftwareUpdate
