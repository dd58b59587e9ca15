#include "softwareupdate/releasenotes.h"

#include "softwareupdate/patch.h"

#include <QCoreApplication>
#include <QRegularExpression>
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
    const QUrl url(href.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QString();
    return url.toString(QUrl::FullyEncoded);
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
    static const QRegularExpression reference(
        QStringLiteral("\\G&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[A-Za-z][A-Za-z0-9]{1,31});"));
    QString out;
    QStringList open;
    int i = 0;
    while (i < html.size()) {
        const QChar c = html[i];
        if (c == '&') {
            const QRegularExpressionMatch match = reference.match(html, i);
            if (match.hasMatch()) {
                out += match.captured(0);
                i += match.capturedLength(0);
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
            if (!open.contains(tag.name))
                continue;
            while (!open.isEmpty()) {
                const QString last = open.takeLast();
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
