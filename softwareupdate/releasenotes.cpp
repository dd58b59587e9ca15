#include "softwareupdate/releasenotes.h"

#include "base/boundedtext.h"
#include "base/webaddress.h"
#include "softwareupdate/patch.h"

#include <QCoreApplication>
#include <QHash>
#include <QStringList>
#include <QStringView>
#include <QUrl>

#include <algorithm>
#include <utility>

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

bool endsLine(const QString &tag)
{
    static const QStringList blocks = {"p", "br", "ul", "ol", "li"};
    return blocks.contains(tag);
}

// The character a reference stands for, as far as the text's bounds need to know: a numeric
// reference's, else an ampersand.
char32_t referencedCharacter(QStringView reference)
{
    if (reference.size() < 4 || reference[1] != '#')
        return U'&';
    const bool hex = reference[2] == 'x' || reference[2] == 'X';
    bool ok = false;
    const uint character =
        reference.mid(hex ? 3 : 2, reference.size() - (hex ? 4 : 3)).toUInt(&ok, hex ? 16 : 10);
    return ok && character <= QChar::LastValidCodePoint ? character : U'&';
}

// What one note adds to the notes' shared length (NoteBounds) and what it keeps open. Text
// goes through Base::BoundedTextWriter, which breaks long words, cuts long runs of marks and
// closes the text's bidi controls at every tag, so that none reaches past its element.
// Closing tags take none of the length, so that the tags left open can still be closed when
// it is used up, and a second pass over the result takes the same length and changes nothing.
class NoteWriter
{
public:
    explicit NoteWriter(int &lengthLeft)
        : mLengthLeft(lengthLeft)
        , mText(mOut, lengthLeft, NoteBounds::emojiLength)
    { }

    // False when the length is used up: nothing more is added.
    bool addText(QStringView unit, char32_t character) { return mText.add(unit, character); }

    bool addLineBreak()
    {
        if (!take(NoteBounds::tagLength))
            return false;
        mText.closeDirections();
        mOut += QLatin1String("<br>");
        mText.endWord();
        return true;
    }

    // `tag` is the whole opening tag. Tags beyond the depth are passed over, their text kept.
    bool open(const QString &name, const QString &tag)
    {
        if (mOpen.size() == NoteBounds::maxDepth)
            return true;
        if (!take(NoteBounds::tagLength))
            return false;
        mText.closeDirections();
        mOut += tag;
        mOpen.append(name);
        ++mOpenCount[name];
        if (endsLine(name))
            mText.endWord();
        return true;
    }

    // Closes `name` and what was opened inside it; a name that is not open is passed over.
    void close(const QString &name)
    {
        if (mOpenCount.value(name) == 0)
            return;
        while (!mOpen.isEmpty() && closeLast() != name) { }
    }

    QString finish()
    {
        while (!mOpen.isEmpty())
            closeLast();
        mText.closeDirections();
        return std::move(mOut);
    }

private:
    bool take(int length)
    {
        if (mLengthLeft < length)
            return false;
        mLengthLeft -= length;
        return true;
    }

    QString closeLast()
    {
        const QString last = mOpen.takeLast();
        --mOpenCount[last];
        mText.closeDirections();
        mOut += "</" + last + '>';
        if (endsLine(last))
            mText.endWord();
        return last;
    }

    int &mLengthLeft;
    QString mOut;
    Base::BoundedTextWriter mText; // writes to mOut
    QStringList mOpen;
    // How many of each name `mOpen` holds: a closing tag that matches none is passed over
    // without a walk through a long list of open tags.
    QHash<QString, int> mOpenCount;
};

// Writes the text unit at `i` (a character, a surrogate pair or a character reference);
// returns the index past it, or -1 when the length is used up.
int writeText(const QString &html, int i, NoteWriter &writer)
{
    const QStringView rest = QStringView(html).mid(i);
    int length = 1;
    bool written = false;
    if (rest[0] == '&') {
        length = std::max(referenceLength(html, i), 1);
        written = length > 1
            ? writer.addText(rest.left(length), referencedCharacter(rest.left(length)))
            : writer.addText(u"&amp;", U'&');
    } else if (rest[0] == '>') {
        written = writer.addText(u"&gt;", U'>');
    } else if (rest[0].isHighSurrogate() && rest.size() > 1 && rest[1].isLowSurrogate()) {
        length = 2;
        written = writer.addText(rest.left(2), QChar::surrogateToUcs4(rest[0], rest[1]));
    } else {
        written = writer.addText(rest.left(1), rest[0].unicode());
    }
    return written ? i + length : -1;
}

// Writes the markup at `i`, which is a '<': a kept tag, nothing for a dropped one, or the
// '<' as text when no tag follows. Returns the index past it, or -1 when the note ends here.
int writeMarkup(const QString &html, int i, NoteWriter &writer)
{
    if (html.midRef(i, 4) == QLatin1String("<!--"))
        return skipPast(html, i + 4, QStringLiteral("-->"));
    if (html.midRef(i, 2) == QLatin1String("<!") || html.midRef(i, 2) == QLatin1String("<?"))
        return skipPast(html, i + 2, QStringLiteral(">"));
    Tag tag;
    const TagRead read = readTag(html, i, tag);
    if (read == TagRead::Unterminated)
        return -1; // what follows is inside the broken tag
    if (read == TagRead::NotATag)
        return writer.addText(u"&lt;", U'<') ? i + 1 : -1;
    if (!tag.closing && dropsContent(tag.name))
        return skipPast(html, skipPast(html, tag.end, "</" + tag.name), QStringLiteral(">"));
    if (!isKeptTag(tag.name))
        return tag.end;
    if (tag.closing) {
        writer.close(tag.name);
        return tag.end;
    }
    bool written = true;
    if (tag.name == QLatin1String("br")) {
        written = writer.addLineBreak();
    } else if (tag.name == QLatin1String("a")) {
        const QString link = webLink(tag.href);
        if (!link.isEmpty())
            written = writer.open(tag.name, "<a href=\"" + link.toHtmlEscaped() + "\">");
    } else {
        written = writer.open(tag.name, '<' + tag.name + '>');
    }
    return written ? tag.end : -1;
}

// Writes the sanitized `html` through `writer` until the note or the length ends.
void writeNote(const QString &html, NoteWriter &writer)
{
    for (int i = 0; i >= 0 && i < html.size();)
        i = html[i] == '<' ? writeMarkup(html, i, writer) : writeText(html, i, writer);
}

} // namespace

QString sanitizeNoteHtml(const QString &html)
{
    int lengthLeft = NoteBounds::maxLength;
    NoteWriter writer(lengthLeft);
    writeNote(html, writer);
    return writer.finish();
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
        const QString version =
            Base::boundedText(patch.minimumSystemVersion, NoteBounds::maxRequirementLength);
        const QString requirement = QCoreApplication::translate(
                                        "SoftwareUpdate::UpdateView",
                                        "Requires Ubuntu %1 or another compatible Linux")
                                        .arg(version.toHtmlEscaped());
        const bool dark = background.lightness() < 100;
        html += requirementBand.arg(QString::number(pointSize), requirement,
                                    QString::fromLatin1(dark ? "#00040E" : "#fffbf1"),
                                    QString::fromLatin1(dark ? "#000F2B" : "#fff0d4"));
    }
    int lengthLeft = NoteBounds::maxLength;
    for (const QString &note : patch.releaseNotes) {
        if (lengthLeft < NoteBounds::gapLength)
            break;
        lengthLeft -= NoteBounds::gapLength;
        NoteWriter writer(lengthLeft);
        writeNote(note, writer);
        html += writer.finish() + gap;
    }
    return html;
}

} // namespace SoftwareUpdate
