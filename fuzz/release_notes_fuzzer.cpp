// Sanitizes arbitrary text as a release note and checks the promise of the sanitizer: every
// '<' of the result opens or closes one of the kept tags, no deeper than the bound, links pass
// the rule for network addresses, no run of marks and no cluster Qt cannot break is longer
// than the bound, no bidi control is left open at a tag, and the result is sanitized already
// (a second pass changes nothing). The same text is the offer's minimum system version and a
// link's address too.
#include "softwareupdate/releasenotes.h"

#include "base/boundedtext.h"
#include "softwareupdate/patch.h"

#include <QColor>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_support.h"
#include "qt_fuzzing.h"
#include "shown_text.h"

namespace {


bool startsKeptTag(const QString &html, int at) {
    static const QStringList kept = {"p>", "br>", "ul>", "ol>", "li>", "b>", "strong>",
                                     "i>", "em>", "a>", "a href=\"http://", "a href=\"https://"};
    int from = at + 1;
    if (from < html.size() && html[from] == '/')
        ++from;
    for (const QString &tag : kept) {
        if (html.midRef(from, tag.size()) == tag)
            return true;
    }
    return false;
}

// The longest run of marks written as characters (references to marks are not counted).
int longestMarks(const QString &html) {
    int run = 0;
    int longest = 0;
    for (const uint c : html.toUcs4()) {
        run = QChar::isMark(c) ? run + 1 : 0;
        longest = run > longest ? run : longest;
    }
    return longest;
}

// Every link's address, as the view reads it back, passes the rule.
bool linksPassTheRule(const QString &html) {
    static const QString open = QStringLiteral("<a href=\"");
    for (int i = html.indexOf(open); i >= 0; i = html.indexOf(open, i + 1)) {
        const int from = i + open.size();
        const int end = html.indexOf('"', from);
        if (end < 0)
            return false;
        QString address = html.mid(from, end - from);
        address.replace(QLatin1String("&amp;"), QLatin1String("&"));
        if (address.isEmpty() || !fuzzing::passesAddressRule(address))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QString note = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const QString html = SoftwareUpdate::sanitizeNoteHtml(note);
    int depth = 0;
    for (int i = html.indexOf('<'); i >= 0; i = html.indexOf('<', i + 1)) {
        fuzzing::require(startsKeptTag(html, i), "only kept tags");
        if (html.midRef(i, 4) != QLatin1String("<br>"))
            depth += html[i + 1] == '/' ? -1 : 1;
        fuzzing::require(depth <= SoftwareUpdate::NoteBounds::maxDepth, "nesting within the bound");
    }
    fuzzing::require(SoftwareUpdate::sanitizeNoteHtml(html) == html, "sanitized output stays as it is");
    fuzzing::require(longestMarks(html) <= Base::TextBounds::maxMarks, "marks within the bound");
    fuzzing::require(fuzzing::clustersWithinBounds(html), "clusters within the bound");
    fuzzing::require(fuzzing::directionsClosed(html, true), "bidi controls closed at every tag");
    fuzzing::require(linksPassTheRule(html), "links pass the address rule");
    const QUrl address = Base::webAddressFromNetwork(note);
    fuzzing::require(address.isEmpty() || note.size() <= 4096, "long addresses refused");

    SoftwareUpdate::Patch patch;
    patch.minimumSystemVersion = note;
    patch.releaseNotes = QStringList{note, html};
    const QString notes = SoftwareUpdate::releaseNotesHtml(patch, 9, QColor(Qt::black));
    fuzzing::require(longestMarks(notes) <= Base::TextBounds::maxMarks, "offer's marks within the bound");
    fuzzing::require(fuzzing::clustersWithinBounds(notes), "offer's clusters within the bound");
    fuzzing::require(fuzzing::directionsClosed(notes, true), "offer's bidi controls closed");
    return 0;
}
