#pragma once

#include "http/http_records.h"
#include "softwareupdate/appcast.h"
#include "softwareupdate/extract/extract_delegate.h"
#include "softwareupdate/manager.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include <boost/asio/error.hpp>

namespace SoftwareUpdate {

// Reaches the two halves of a check around the network: the start and the response.
class ManagerTesting
{
public:
    static bool beginCheck(Manager &manager, bool silent) { return manager.beginCheck(silent); }
    // Hands the response over; the feed it brings is read on a worker meanwhile.
    static void deliver(Manager &manager, bool silent,
                        const vantel::http::HttpSimpleResponse &response)
    {
        manager.onCheckFinished(silent, response);
    }
    // Hands the response over and waits until the feed it brings has been read.
    static void respond(Manager &manager, bool silent,
                        const vantel::http::HttpSimpleResponse &response)
    {
        deliver(manager, silent, response);
        while (manager.mReading)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // Whether a feed is being read now.
    static bool isReading(const Manager &manager) { return manager.mReading; }
    // Bounds the next checks and downloads by these in place of a minute each.
    static void setNetworkBounds(Manager &manager, std::chrono::milliseconds checkDeadline,
                                 std::uint64_t slowRate, std::chrono::milliseconds slowWindow)
    {
        manager.mCheckDeadline = checkDeadline;
        manager.mSlowRate = slowRate;
        manager.mSlowWindow = slowWindow;
    }
    // Runs `reader` in place of readAppcast from the next check on.
    static void setAppcastReader(
        Manager &manager,
        std::function<AppcastOutcome(const QByteArray &, const AppcastRules &)> reader)
    {
        manager.mAppcastReaderForTesting = std::move(reader);
    }
    // Runs `extractor` in place of the archive front ends from the next decompress on.
    static void setExtractor(Manager &manager,
                             std::function<int(vantel::archive::ExtractDelegate &,
                                               const std::string &, const std::string &)>
                                 extractor)
    {
        manager.mExtractorForTesting = std::move(extractor);
    }
};

} // namespace SoftwareUpdate

namespace ManagerTestingKit {

inline vantel::http::HttpSimpleResponse feedResponse(const QByteArray &body)
{
    vantel::http::HttpSimpleResponse response;
    response.openStatus = boost::system::error_code();
    response.body = body.toStdString();
    response.complete = true;
    return response;
}

// An archive of 256 GiB of zeros that takes no room: its SHA-256 check takes minutes even
// at 2 GB/s, unless it stops.
inline bool makeSlowCheckArchive(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(256ll << 30);
}

// Where this process reads the file at `path`; -1 while it has no descriptor on it.
inline qint64 readPosition(const QString &path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : descriptors.entryList(QDir::Files | QDir::System)) {
        if (QFileInfo(descriptors.filePath(fd)).symLinkTarget() != target)
            continue;
        QFile info(QStringLiteral("/proc/self/fdinfo/") + fd);
        if (!info.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : info.readAll().split('\n')) {
            if (line.startsWith("pos:"))
                return line.mid(4).trimmed().toLongLong();
        }
    }
    return -1;
}

inline vantel::http::HttpSimpleResponse refusedResponse()
{
    vantel::http::HttpSimpleResponse response;
    response.error = boost::asio::error::connection_refused;
    response.openStatus = response.error;
    return response;
}

} // namespace ManagerTestingKit
