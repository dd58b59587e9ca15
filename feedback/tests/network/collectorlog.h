#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace FeedbackTesting {

// The analytics collector of the "http_peers" fixture: nginx answers "/collect" with 204 and
// logs each hit as "host|URI|User-Agent|Cache-Control". The log is one file for every test,
// so tests that read it hold the "http_collect_log" resource lock.
class CollectorLog
{
public:
    CollectorLog();

    [[nodiscard]] QString url(const QString &host = QStringLiteral("127.0.0.1")) const;
    [[nodiscard]] QString caFile() const;

    // nginx appends, so emptying the file starts a case afresh.
    bool clear() const;
    [[nodiscard]] QStringList lines() const;
    // Each logged hit's query, values decoded.
    [[nodiscard]] QList<QHash<QString, QString>> queries() const;
    // "action:label" of each hit of the category, in the order received.
    [[nodiscard]] QStringList events(const QString &category) const;

private:
    QString mPath;
    QString mHttpsPort;
    QString mCaFile;
};

} // namespace FeedbackTesting
