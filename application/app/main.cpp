// Quill Sonvex: fills in who the application is, makes the network context every service
// shares, and hands the rest of the run to the start-up chain.
#include "application/app/quillsonvexappinitializer.h"
#include "application/app/quillsonvexinfo.h"
#include "application/assets/assets.h"

#include "ffmpeg/lazy/lazy_ffmpeg.h"
#include "http/http_application_context.h"
#include "http/http_requests_pool.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#include <cstdlib>
#include <ctime>

namespace {

// FFmpeg loads with its first use. Once the window is up, it loads on a worker instead, so
// the first file played does not wait for it on the GUI thread; any sooner, it would hold
// the system loader while Qt loads its own plug-ins for the window.
constexpr int FfmpegLoadDelayMs = 3000;

void loadFfmpegSoon()
{
    QTimer::singleShot(FfmpegLoadDelayMs, QCoreApplication::instance(), [] {
        QThreadPool::globalInstance()->start([] { vantel::ffmpeg_loader::load(); });
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(loadFfmpegSoon)

int main(int argc, char **argv)
{
    const AppUtils::ApplicationInfo info = QuillSonvex::applicationInfo();
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // Before anything loads: the window icon and the sound come from here.
    QuillSonvex::initAssetResources();

    vantel::http::HttpApplicationContext context;
    context.setUserAgent(QuillSonvex::userAgent().toStdString());
    auto pool = QSharedPointer<vantel::http::HttpRequestsPool>::create(context, 20);

    QuillSonvex::AppInitializer initializer(QString::fromLatin1(QuillSonvex::MainViewUrl), info, &context,
                                            std::move(pool));
    return initializer.run(argc, argv);
}
