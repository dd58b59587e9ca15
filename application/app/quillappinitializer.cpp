/*
 * This is the family layer of the start-up chain. After initialisation it sets up logging; it then
 * builds the advertisement feed, the user notification centre and the alert sound, starts network
 * reachability, and runs the family QML set-up followed by the product's. releaseServices tears
 * these down before the base layer's release.
 */
#include "application/app/quillappinitializer.h"

#include "application/app/qmlsetup.h"
#include "application/notificationfeedback.h"
#include "application/quill/familylinks.h"
#include "base/httpreachabilityprobe.h"
#include "base/networkreachability.h"
#include "feedback/advertisement.h"
#include "gui/notification/usernotificationcenter.h"

#include <chrono>

namespace Quill::Qml {

AppInitializer::~AppInitializer() = default;

void AppInitializer::onInitialized()
{
    setupDebugLog();
    initProductLogging();
}

void AppInitializer::initFamilyServices()
{
    // Offline the feed fetcher is null: no advertisement is fetched.
    mAdvertisement = Feedback::Advertisement::create(feedFetcher(), info().shortName,
                                                     info().version, addresses().advertisement);
    mNotificationCenter = Notification::ViewModel::UserNotificationCenter::create();
    mNotificationCenter->setEventSink(notificationFeedback());
    initAlertSound();
}

void AppInitializer::startFamilyNetworkServices()
{
    const AppUtils::ServiceAddresses &where = addresses();
    std::shared_ptr<Base::ReachabilityProbe> probe;
    Base::NetworkReachabilitySettings reachability;
    // A probe is made only when the network is allowed and a probe address is given. Otherwise
    // reachability is created with a null probe and an empty address list.
    if (!where.offline && !where.probe.isEmpty()) {
        probe = std::make_shared<Base::HttpReachabilityProbe>(*httpContext(),
                                                              std::chrono::seconds(30));
        reachability.addresses = QStringList{where.probe};
    }
    mNetworkReachability = Base::NetworkReachability::create(probe, reachability);
}

void AppInitializer::initFamilyQml()
{
    Quill::Qml::initFamilyQml();
    initProductQml();
}

void AppInitializer::releaseServices()
{
    // The family's own services are reset first, before the base layer's release drops the dialog
    // service.
    mNotificationCenter.reset();
    mNetworkReachability.reset();
    mAdvertisement.reset();
    AppUtils::Qml::AppInitializer::releaseServices();
    // The views that showed the icons are gone with the dialog service.
    Quill::ApplicationLinks::cleanupResources();
}

} // namespace Quill::Qml
