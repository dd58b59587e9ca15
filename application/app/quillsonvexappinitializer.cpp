/*
 * Builds the product layer on top of the family initializer. The constructor hands the Movies
 * folder to the base as the file dialogs' first folder and installs the product's links for the
 * whole process. The overridden hooks supply the main view model, the alert sound, the product's
 * QML set-up and the default service addresses, which defaultAddresses reads from the installed
 * links instance.
 */
#include "application/app/quillsonvexappinitializer.h"

#include "application/app/buildinfo.h"
#include "application/app/qmlsetup.h"
#include "application/applicationlinks.h"
#include "application/mainviewmodel.h"
#include "base/filesystem.h"
#include "feedback/messagecenter.h"
#include "gui/notification/usernotificationcenter.h"
#include "softwareupdate/manager.h"


namespace QuillSonvex {

AppInitializer::AppInitializer(const QString &mainViewUrl, AppUtils::ApplicationInfo info,
                               vantel::http::HttpApplicationContext *httpContext,
                               QSharedPointer<vantel::http::HttpRequestsPool> requestsPool)
    : Quill::Qml::AppInitializer(mainViewUrl, std::move(info), httpContext,
                                 std::move(requestsPool),
                                 Base::FileSystem::location(QStandardPaths::MoviesLocation))
{
    // Lives until the process ends; readers ask Feedback::Links::instance each time.
    Feedback::Links::setInstance(std::make_unique<ApplicationLinks>());
}

AppInitializer::~AppInitializer() = default;

std::unique_ptr<AppUtils::Qml::MainViewModel>
AppInitializer::createMainViewModel(QSharedPointer<SoftwareUpdate::Manager> manager,
                                    std::unique_ptr<Feedback::MessageCenter> &messageCenter)
{
    // messageCenter arrives by reference and is moved out, so the caller's pointer is empty
    // afterwards and the view model owns the message center.
    return std::make_unique<ViewModel::Main>(std::move(manager), std::move(messageCenter));
}

void AppInitializer::initAlertSound()
{
    // A Qt resource path, so the sound file must be in a bundle compiled into the program.
    notificationCenter()->setAlertSound(QStringLiteral(":/audio/alert.wav"));
}

void AppInitializer::initProductQml()
{
    // The qualified name reaches the free function from qmlsetup.h, not this virtual member of the
    // same name; an unqualified call here would call itself.
    QuillSonvex::initProductQml();
}

AppUtils::ServiceAddresses AppInitializer::defaultAddresses() const
{
    AppUtils::ServiceAddresses defaults;
    defaults.collector = QString::fromLatin1(BuildInfo::AnalyticsCollector);
    // Without a links instance only the collector is filled, and resolve falls back to empty feed
    // and probe addresses unless options name them.
    if (const Quill::ApplicationLinks *links = Quill::ApplicationLinks::instance()) {
        defaults.appcast = links->appcastUrl();
        defaults.messages = links->messagesUrl();
        defaults.advertisement = links->advertisementUrl();
        // The maker's own site, never a third party's.
        defaults.probe = links->plainSiteUrl();
    }
    return defaults;
}

} // namespace QuillSonvex
