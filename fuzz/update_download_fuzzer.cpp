// Plays arbitrary bytes as the server's whole answer to an update download, over a local TCP
// connection, and checks the download's promises: `finished` comes exactly once, a
// downloaded archive is the target file with no part file beside it, and any other end
// leaves neither.
#include "softwareupdate/updatedownload.h"

#include "fake_peer.h"
#include "http/http_application_context.h"
#include "http/http_connection_settings.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "qt_fuzzing.h"

namespace {

using SoftwareUpdate::UpdateDownload;
namespace peers = vantel::http::testing;

// Short time-outs: an answer that stops early ends the download within a second.
vantel::http::HttpApplicationContext &context()
{
    static vantel::http::HttpApplicationContext shared = [] {
        vantel::http::HttpApplicationContext made;
        made.connectionSettings()->openTimeout = 1000;
        made.connectionSettings()->readTimeout = 1000;
        return made;
    }();
    return shared;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir folder;
    const peers::FakePeer peer({peers::readRequest(),
                                peers::send(std::string(reinterpret_cast<const char *>(data), size)),
                                peers::closeConnection()});
    UpdateDownload::Request request;
    request.url = QStringLiteral("http://127.0.0.1:%1/update.7z").arg(peer.port());
    request.targetPath = folder.filePath(QStringLiteral("update.7z"));
    request.maxSize = 1 << 20;
    QFile::remove(request.targetPath);

    int finished = 0;
    UpdateDownload::Outcome outcome = UpdateDownload::Cancelled;
    {
        UpdateDownload download(request, context());
        QEventLoop loop;
        QObject::connect(&download, &UpdateDownload::finished,
                         [&](UpdateDownload::Outcome end, const QString &) {
                             ++finished;
                             outcome = end;
                             loop.quit();
                         });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        download.start();
        loop.exec();
        // Whatever was still on its way comes in now.
        QCoreApplication::processEvents();
    }
    fuzzing::require(finished == 1, "finished exactly once");
    fuzzing::require(!QFile::exists(request.targetPath + QStringLiteral(".part")),
                     "no part file left");
    fuzzing::require(QFile::exists(request.targetPath) == (outcome == UpdateDownload::Downloaded),
                     "the archive kept exactly when downloaded");
    return 0;
}
