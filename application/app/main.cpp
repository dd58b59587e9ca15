// Quill Sonvex: fills in who the application is, makes the network context every service
// shares, and hands the rest of the run to the start-up chain.
#include "application/app/quillsonvexappinitializer.h"
#include "application/app/quillsonvexinfo.h"
#include "application/assets/assets.h"

#include "http/http_application_context.h"
#include "http/http_requests_pool.h"

#include <cstdlib>
#include <ctime>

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
