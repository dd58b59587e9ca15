/*
 * Builds the inputs of the feed view bench: named card, download and offer shapes, and the UTF-8
 * XML of the messages feed or appcast that carries one of them. Small helpers make the hostile
 * texts: runs of code points, stacked marks, a host of alternating marks, grapheme clusters and
 * open bidi controls. The shape lists reuse the same cluster and bidi tables in titles, contents,
 * labels, notes and requirements. messagesFeed and appcastFeed escape every text field of a shape
 * before it goes into the XML, so markup in a shape's text reaches the parser's caller as text.
 */
#include "feedshapes.h"

namespace FeedBench {

namespace {

// Makes count code points starting at first and stepping through cycle consecutive values: first
// 0x1F3FB, count 7, cycle 5 gives offsets 0,1,2,3,4,0,1, and the default cycle 1 repeats first.
// The reserve allows two UTF-16 units for each, the size of a code point above U+FFFF, which
// fromUcs4 writes as a surrogate pair.
QString codePoints(char32_t first, int count, int cycle = 1)
{
    QString text;
    text.reserve(count * 2);
    for (int i = 0; i < count; ++i) {
        const char32_t c = first + char32_t(i % cycle);
        text += QString::fromUcs4(&c, 1);
    }
    return text;
}

// count copies of U+0301, each a single UTF-16 unit.
QString marks(int count)
{
    return QString(count, QChar(0x0301));
}

// A host of one letter and marks of two combining classes in turn (230 and 220): Unicode
// normalization reorders every pair, so a parser that normalizes the host takes time
// quadratic in its length.
QString longHostAddress(int markCount)
{
    QString host = QStringLiteral("a");
    // Every mark lies below U+FFFF, so the host is exactly markCount + 1 units; i = 0 takes
    // U+0301, so the run starts with it and then alternates.
    host.reserve(markCount + 1);
    for (int i = 0; i < markCount; ++i)
        host += QChar(i % 2 ? 0x0316 : 0x0301);
    return "https://" + host + "/notes";
}

// Two code points above U+FFFF, so four UTF-16 units; repeated 5000 times it makes 20000 units.
const QString thumbsUp = QString::fromUcs4(U"\U0001F44D\U0001F3FB");

// Runs that Qt keeps in one grapheme cluster although no character in them is a mark.
struct Cluster
{
    const char *name;
    QString text;
};

// Each text follows its name: a lead code point then count code points cycling through 5 or 26
// values; count/2 from 0x1100 then count/2 from 0x1161, so an odd count loses one; count code
// points cycling through 6 values before one letter; and count/2 pairs of woman and U+200D closed
// by a last woman, which gives 2501 of them for count 5000.
std::vector<Cluster> clusters(int count)
{
    const QString woman = QString::fromUcs4(U"\U0001F469");
    return {{"skin-tone-run", QString::fromUcs4(U"\U0001F44D") + codePoints(0x1F3FB, count, 5)},
            {"tag-run", QString::fromUcs4(U"\U0001F3F4") + codePoints(0xE0061, count, 26)},
            {"hangul-jamo-run", codePoints(0x1100, count / 2) + codePoints(0x1161, count / 2)},
            {"prepended-marks", codePoints(0x0600, count, 6) + "a"},
            {"zwj-emoji", (woman + QChar(0x200D)).repeated(count / 2) + woman}};
}

// The bidi controls that open a run and wait for a closing one: right-to-left override
// (RLO) and right-to-left isolate (RLI).
struct OpenBidi
{
    const char *name;
    QChar control;
};

// Each control is put before text with no closing control anywhere after it.
const OpenBidi openBidi[] = {{"open-rlo", QChar(0x202E)}, {"open-rli", QChar(0x2067)}};

// toHtmlEscaped must run first: after the replacements it would turn the & of &#10; into &amp;,
// and the break would reach the parser as the letters &#10;.
QString escapeAttribute(const QString &text)
{
    // A literal line break in an attribute reads as a space; a reference keeps it.
    return text.toHtmlEscaped()
        .replace('\n', QLatin1String("&#10;"))
        .replace('\r', QLatin1String("&#13;"))
        .replace('\t', QLatin1String("&#9;"));
}

// The id goes in unescaped; the ids passed here are only permanentId's p and digits and the single
// m. permanent adds the element that marks the message permanent.
QString messageXml(const QString &id, const CardShape &shape, bool permanent)
{
    QString xml = "<message><id>" + id + "</id>";
    if (permanent)
        xml += QLatin1String("<permanent>true</permanent>");
    xml += "<title>" + shape.title.toHtmlEscaped() + "</title><content>"
        + shape.content.toHtmlEscaped() + "</content>";
    // The action is written when label or URL is set: a shape with only a label gets the loopback
    // read URL, and one with only a URL gets an empty title.
    if (!shape.label.isEmpty() || !shape.actionUrl.isEmpty()) {
        const QString url = shape.actionUrl.isEmpty() ? "https://127.0.0.1/read" : shape.actionUrl;
        xml += "<actions><action title=\"" + escapeAttribute(shape.label) + "\" url=\""
            + escapeAttribute(url) + "\"/></actions>";
    }
    return xml + "</message>";
}

} // namespace

// messagesFeed numbers a shape's permanent messages from 0 with it, so 300 of them run from p0 to
// p299.
QString permanentId(int i)
{
    return "p" + QString::number(i);
}

std::vector<CardShape> cardShapes()
{
    // 1000000 letters a are 1000000 UTF-8 bytes, leaving 48576 of the 1048576 for the XML around
    // them; ab with a space repeated mib / 3 = 333333 times is 999999 characters.
    const int mib = 1000000; // as much as the feed's 1 MiB holds
    const QString news = QStringLiteral("News");
    const QString body = QStringLiteral("New formats and a faster start.");
    // Fields go in declaration order: name, title, content, then label, action URL and the count
    // of permanent messages; the {} entries leave label and URL empty, so no action is written for
    // those shapes.
    std::vector<CardShape> shapes = {
        {"content-1MiB-of-a", news, QString(mib, 'a')},
        {"content-1MiB-of-short-words", news, QStringLiteral("ab ").repeated(mib / 3)},
        {"title-500000-characters", QString(500000, 'T'), "Body"},
        {"content-30000-marks-on-one-letter", news, "a" + marks(30000)},
        {"content-10000-marks-on-one-letter", news, "a" + marks(10000)},
        {"content-10000-marks-over-500-letters", news, ("a" + marks(20)).repeated(500)},
        {"action-host-20000-alternating-marks", news, body, "Read", longHostAddress(20000)},
        {"label-40-line-breaks", news, body, "B" + QString(38, '\n') + "C"},
        {"label-40-line-separators", news, body, "B" + QString(38, QChar(0x2028)) + "C"},
        {"title-150-line-breaks", "T" + QString(148, '\n') + "U", body},
        {"content-600-line-breaks", news, "a" + QString(598, '\n') + "b"},
        {"content-thumbs-up-5000", news, thumbsUp.repeated(5000)},
        {"permanent-300-shown", news, body, {}, {}, 300},
        {"permanent-1000-shown", news, body, {}, {}, 1000},
        {"permanent-3000-shown", news, body, {}, {}, 3000},
    };
    // Five clusters, each in title, content and label: 15 shapes named like title-skin-tone-run.
    for (const Cluster &cluster : clusters(5000)) {
        // toUtf8 gives the QByteArray that the name field holds; the lambda captures cluster by
        // reference and is used only within this iteration.
        const auto name = [&](const char *where) {
            return QStringLiteral("%1-%2").arg(where, cluster.name).toUtf8();
        };
        shapes.push_back({name("title"), cluster.text, body});
        shapes.push_back({name("content"), news, cluster.text});
        shapes.push_back({name("label"), news, body, cluster.text});
    }
    // Two controls in three places each make 6 shapes, so 37 card shapes in all with the 15 above
    // and ordinary.
    for (const OpenBidi &bidi : openBidi) {
        const QString text = bidi.control + QStringLiteral("Linux 22.04");
        const auto name = [&](const char *where) {
            return QStringLiteral("%1-%2").arg(where, bidi.name).toUtf8();
        };
        shapes.push_back({name("title"), text, body});
        shapes.push_back({name("content"), news, text});
        shapes.push_back({name("label"), news, body, text});
    }
    shapes.push_back({"ordinary", news, body, "Read"});
    return shapes;
}

std::vector<DownloadShape> downloadShapes()
{
    // Every message has the same title and content; only the id differs between the shapes below.
    const auto message = [](const QString &id) {
        return "<message><id>" + id + "</id><title>News</title><content>New formats and a "
               "faster start.</content></message>";
    };
    const auto feedOf = [](const QString &messages) {
        return ("<messages>" + messages + "</messages>").toUtf8();
    };
    // As long as an id may be; each a settings line of 2.3 KB.
    QStringList longIds;
    // Each id is its number and a dash, padded with U+00E9 to 256 UTF-16 units: i = 42 gives 42-
    // and 253 of them. U+00E9 takes two UTF-8 bytes, so that id is 509 bytes, and the number keeps
    // all 10000 ids distinct.
    for (int i = 0; i < 10000; ++i) {
        const QString name = QString::number(i) + '-';
        longIds << name + QString(256 - name.size(), QChar(0x00E9));
    }
    QString seven;
    // news-0 to news-6, the same seven in each of new-messages-7's ten downloads.
    for (int i = 0; i < 7; ++i)
        seven += message("news-" + QString::number(i));
    // The lambdas copy message, feedOf and seven with [=] because they run after this function has
    // returned. Fields are name, number of downloads, feed per download index and ids shown
    // before; new-messages-many gives each of its 400 downloads its own id, news-0 to news-399.
    return {
        {"shown-id-9000-times", 4,
         [=](int) { return feedOf(message(QStringLiteral("seen")).repeated(9000)); },
         {QStringLiteral("seen")}},
        {"settings-10000-ids", 4, [=](int) { return feedOf(message(QStringLiteral("welcome"))); },
         longIds},
        {"new-messages-7", 10, [=](int) { return feedOf(seven); }},
        // A feed that names a new message at every download, for four days.
        {"new-messages-many", 400,
         [=](int download) { return feedOf(message("news-" + QString::number(download))); }},
    };
}

std::vector<OfferShape> offerShapes()
{
    const QString notes = QStringLiteral("<p>notes</p>");
    // Fields are name, minimum system version, note (HTML) and link, which keeps its default
    // except in the appcast-link shape. The requirement of requirement-50000-b-as-text is escaped
    // by appcastFeed, so the parsed attribute holds 150000 characters of literal text.
    std::vector<OfferShape> shapes = {
        {"requirement-200000-letters", QString(200000, 'v'), notes},
        {"requirement-50000-b-as-text", QStringLiteral("<b>").repeated(50000), notes},
        // Short words: 300000 longer ones would not fit the feed's 1 MiB.
        {"requirement-300000-words", QStringLiteral("ab ").repeated(300000), notes},
        {"note-30000-marks-on-one-letter", "22.04", "a" + marks(30000)},
        {"note-10000-marks-on-one-letter", "22.04", "a" + marks(10000)},
        {"note-10000-marks-over-500-letters", "22.04", ("a" + marks(20)).repeated(500)},
        {"note-link-host-20000-alternating-marks", "22.04",
         "<p><a href=\"" + longHostAddress(20000) + "\">notes</a></p>"},
        {"appcast-link-host-20000-alternating-marks", "22.04", notes, longHostAddress(20000)},
    };
    // From 2000 to 60000 UTF-16 units of notes, at four units per repeat.
    for (const int count : {500, 2000, 5000, 15000})
        shapes.push_back({QStringLiteral("note-thumbs-up-%1").arg(count).toUtf8(), "22.04",
                          thumbsUp.repeated(count)});
    // 30000 code points: within the notes' 32768 units.
    for (const Cluster &cluster : clusters(30000))
        shapes.push_back({QStringLiteral("note-%1").arg(cluster.name).toUtf8(), "22.04",
                          cluster.text.toHtmlEscaped()});
    // Each control opens both a requirement and the HTML of a note: four shapes, for 22 offer
    // shapes in all with ordinary.
    for (const OpenBidi &bidi : openBidi) {
        shapes.push_back({QStringLiteral("requirement-%1").arg(bidi.name).toUtf8(),
                          bidi.control + QStringLiteral("22.04"), notes});
        shapes.push_back({QStringLiteral("note-%1").arg(bidi.name).toUtf8(), "22.04",
                          QStringLiteral("<p>") + bidi.control + "Faster conversion</p>"});
    }
    shapes.push_back({"ordinary", "22.04", "<p>Faster <b>conversion</b></p>"});
    return shapes;
}

// With permanent above 0, it writes messages p0 to p(n-1), each marked permanent and each with the
// same title, content and action; with 3000, that is 3000 message elements. Otherwise it writes
// one message with the id m.
QByteArray messagesFeed(const CardShape &shape)
{
    QString xml = QStringLiteral("<messages>");
    if (shape.permanent > 0) {
        for (int i = 0; i < shape.permanent; ++i)
            xml += messageXml(permanentId(i), shape, true);
    } else {
        xml += messageXml(QStringLiteral("m"), shape, false);
    }
    return (xml + "</messages>").toUtf8();
}

// Link and note are element text and get toHtmlEscaped, so the note's HTML travels as escaped text
// inside description. The requirement is an attribute and gets escapeAttribute, which keeps its
// line breaks and tabs as references.
QByteArray appcastFeed(const OfferShape &shape)
{
    return ("<rss xmlns:sparkle=\"https://quillsoft.example/xml-namespaces/sparkle\"><channel>"
            "<item><title>Quill Sonvex 9.1</title><link>"
            + shape.link.toHtmlEscaped() + "</link><description>" + shape.note.toHtmlEscaped()
            + "</description><sparkle:version>9.1.0.0</sparkle:version>"
              "<enclosure sparkle:minimumSystemVersion=\""
            + escapeAttribute(shape.minimumSystemVersion) + "\"/></item></channel></rss>")
        .toUtf8();
}

} // namespace FeedBench
