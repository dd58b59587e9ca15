// Quill Sonvex: fills in who the application is, makes the network context every service
// shares, and hands the rest of the run to the start-up chain.
#include "application/app/firstframe.h"
#include "application/app/quillsonvexappinitializer.h"
#include "application/app/quillsonvexinfo.h"
#include "application/app/shadercache.h"
#include "application/app/shellresources.h"
#include "assets/assets.h"
#include "base/log.h"
#include "gui/orvikresources.h"

#include "ffmpeg/lazy/lazy_ffmpeg.h"
#include "http/http_application_context.h"
#include "http/http_requests_pool.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdlib>
#include <ctime>

namespace {

// FFmpeg loads with its first use. A moment after the first frame (the main window's, or the
// agreement's), it is loaded here on the GUI thread instead: a worker loading its hundred
// libraries while the GUI thread builds a dialog was seen to leave the dialog unshown, and the
// first file played or dropped then does not wait for it. Counted from the first frame, not
// from the start: on a slow machine the window comes seconds after the start, and the load
// would otherwise hold the GUI thread before it.
constexpr int FfmpegLoadDelayMs = 1000;

void loadFfmpeg()
{
    if (vantel::ffmpeg_loader::loaded())
        return;
    QElapsedTimer timer;
    timer.start();
    vantel::ffmpeg_loader::load();
    Base::Log::info(QStringLiteral("FFmpeg loaded in %1 ms").arg(timer.elapsed()));
}

void loadFfmpegAfterFirstFrame()
{
    AppUtils::afterFirstFrame(FfmpegLoadDelayMs, &loadFfmpeg);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(loadFfmpegAfterFirstFrame)

int main(int argc, char **argv)
{
    const AppUtils::ApplicationInfo info = QuillSonvex::applicationInfo();
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // Before the first OpenGL context: a home that is or becomes full must not end the run.
    AppUtils::prepareShaderCache();
    // Before anything loads: the window icon, the sound, the catalogue and the control kit come
    // from here.
    QuillSonvex::initAssetResources();
    QuillSonvex::initShellResources();
    Orvik::initResources();

    vantel::http::HttpApplicationContext context;
    context.setUserAgent(QuillSonvex::userAgent().toStdString());
    auto pool = QSharedPointer<vantel::http::HttpRequestsPool>::create(context, 20);

    QuillSonvex::AppInitializer initializer(QString::fromLatin1(QuillSonvex::MainViewUrl), info, &context,
                                            std::move(pool));
    return initializer.run(argc, argv);
}
