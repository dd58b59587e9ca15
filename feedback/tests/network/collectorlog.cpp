/*
 * Reads the collector log that the https fixture shares between tests and turns each line into a
 * decoded query or an "action:label" string. The constructor takes the log's place, the https port
 * and the CA file once, from the fixture's peers description.
 */
#include "collectorlog.h"

#include "peers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrlQuery>

namespace FeedbackTesting {

CollectorLog::CollectorLog()
{
    const auto &peers = vantel::http::testing::peers();
    const QString peersFile = QString::fromStdString(vantel::http::testing::peersFilePath());
    // The log lies in the same folder as the peers file.
    mPath = QFileInfo(peersFile).dir().filePath(QStringLiteral("collect.log"));
    mHttpsPort = QString::number(peers.httpsPort);
    mCaFile = QString::fromStdString(peers.caFile);
}

QString CollectorLog::url(const QString &host) const
{
    return QStringLiteral("https://%1:%2/collect").arg(host, mHttpsPort);
}

QString CollectorLog::caFile() const
{
    return mCaFile;
}

bool CollectorLog::clear() const
{
    QFile log(mPath);
    // A missing file already counts as cleared; otherwise it is truncated to zero bytes.
    return !log.exists() || log.resize(0);
}

QStringList CollectorLog::lines() const
{
    QFile log(mPath);
    // An unreadable log reads as no hits.
    if (!log.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // SkipEmptyParts drops the empty piece after the final newline.
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QList<QHash<QString, QString>> CollectorLog::queries() const
{
    QList<QHash<QString, QString>> result;
    for (const QString &line : lines()) {
        // For "h|/collect?v=1&ec=Run|ua|cc", the second field is "/collect?v=1&ec=Run", and the
        // query becomes "v=1&ec=Run".
        const QString uri = line.section(QLatin1Char('|'), 1, 1);
        const QUrlQuery query(uri.section(QLatin1Char('?'), 1));
        QHash<QString, QString> items;
        for (const auto &item : query.queryItems(QUrl::FullyDecoded))
            items.insert(item.first, item.second);
        result << items;
    }
    return result;
}

QStringList CollectorLog::events(const QString &category) const
{
    QStringList result;
    for (const auto &query : queries()) {
        // A missing key reads as empty, so a hit without ec matches an empty category, and a hit
        // without el gives "Run:".
        if (query.value(QStringLiteral("ec")) == category)
            result << query.value(QStringLiteral("ea")) + QLatin1Char(':')
                          + query.value(QStringLiteral("el"));
    }
    return result;
}

} // namespace FeedbackTesting
