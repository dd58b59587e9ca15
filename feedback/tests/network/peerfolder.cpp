/*
 * Gives each test process its own folder under the fixture's docroot, named from a prefix and the
 * process id. It writes files there and maps their names to the fixture's https addresses.
 */
#include "peerfolder.h"

#include "peers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <utility>

namespace FeedbackTesting {

PeerFolder::PeerFolder(QString prefix) : mPrefix(std::move(prefix)) {}

QString PeerFolder::relativePath() const
{
    // With prefix "feedback" and pid 4242, this gives "/feedback-4242".
    return QStringLiteral("/%1-%2").arg(mPrefix).arg(QCoreApplication::applicationPid());
}

QString PeerFolder::serve(const QString &name, const QByteArray &body) const
{
    const QString dir = QString::fromStdString(vantel::http::testing::peers().docroot) + relativePath();
    QDir().mkpath(dir);
    QFile file(dir + QLatin1Char('/') + name);
    // A short write is fatal, because a test would otherwise be served a truncated file.
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size())
        qFatal("cannot write the served file %s", qPrintable(file.fileName()));
    return url(name);
}

QString PeerFolder::url(const QString &name) const
{
    return QString::fromStdString(
        vantel::http::testing::peers().httpsUrl((relativePath() + QLatin1Char('/') + name).toStdString()));
}

void PeerFolder::remove() const
{
    // Removes the whole folder, after which the addresses it served no longer answer.
    QDir(QString::fromStdString(vantel::http::testing::peers().docroot) + relativePath())
        .removeRecursively();
}

} // namespace FeedbackTesting
