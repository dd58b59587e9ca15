// The promises of what a feed hands to the screen and to the browser: text within the bound
// on clusters Qt cannot break and with its bidi controls closed, addresses that passed the
// one rule for addresses from the network. Qt Core only.
#pragma once

#include "base/boundedtext.h"
#include "base/webaddress.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <vector>

namespace fuzzing {

// The most characters of one cluster that Qt cannot break: a run of prepended marks and its
// base take 2 more than the marks after a character.
inline int longestCluster(const QString& text) {
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    int longest = 0;
    for (int start = 0, end = clusters.toNextBoundary(); end > 0;
         start = end, end = clusters.toNextBoundary()) {
        const int length = text.midRef(start, end - start).toUcs4().size();
        longest = length > longest ? length : longest;
    }
    return longest;
}

inline bool clustersWithinBounds(const QString& text) {
    return longestCluster(text) <= Base::TextBounds::maxMarks + 2;
}

// Whether every bidi embedding, override and isolate the text opens is closed at its end,
// and, with `atTags`, before every '<' (markup): the bidi algorithm's stack, isolates true.
inline bool directionsClosed(const QString& text, bool atTags) {
    std::vector<bool> open;
    int isolates = 0;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (atTags && u == '<' && !open.empty())
            return false;
        if (u == 0x202A || u == 0x202B || u == 0x202D || u == 0x202E) {
            open.push_back(false);
        } else if (u >= 0x2066 && u <= 0x2068) {
            open.push_back(true);
            ++isolates;
        } else if (u == 0x202C && !open.empty() && !open.back()) {
            open.pop_back();
        } else if (u == 0x2069 && isolates > 0) {
            while (!open.back())
                open.pop_back();
            open.pop_back();
            --isolates;
        }
    }
    return open.empty();
}

// An address a feed hands on: none, or one the rule for network addresses takes.
inline bool passesAddressRule(const QString& text) {
    return text.isEmpty() || !Base::webAddressFromNetwork(text).isEmpty();
}

}  // namespace fuzzing
