#pragma once

#include <QObject>
#include <QString>

namespace Base {

// Dotted version numbers read as four integers (major, minor, patch, build): an integer,
// then up to three times one separator character and an integer. Missing or unreadable
// parts, and every part after the first unreadable one, count as 0, so nothing here fails.
// A text with a part that does not fit an int is no version: it reads as all zeros, like
// one that cannot be read at all.
// Static, stateless, callable from any thread.
class Version : public QObject
{
    Q_OBJECT
public:
    // Whether `version1` is lower, comparing the four numbers in order.
    Q_INVOKABLE static bool isLess(const QString &version1, const QString &version2);
    // "major.minor.patch", or "major.minor" when the patch is 0; never the build.
    Q_INVOKABLE static QString minimize(const QString &version);
};

} // namespace Base
