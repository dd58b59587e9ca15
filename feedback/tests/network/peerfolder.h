#pragma once

#include <QByteArray>
#include <QString>

namespace FeedbackTesting {

// This test run's folder under the "http_peers" fixture's docroot ("<prefix>-<pid>"), so runs
// side by side never share a served file.
class PeerFolder
{
public:
    explicit PeerFolder(QString prefix);

    // Writes `body` as `name` in the folder; returns its https address on 127.0.0.1.
    QString serve(const QString &name, const QByteArray &body) const;
    // The https address `name` has, or will have once served.
    [[nodiscard]] QString url(const QString &name) const;
    // "/<prefix>-<pid>", as the served addresses' paths begin.
    [[nodiscard]] QString relativePath() const;
    void remove() const;

private:

    QString mPrefix;
};

} // namespace FeedbackTesting
