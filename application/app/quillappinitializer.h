#pragma once

#include "application/app/qmlappinitializer.h"

namespace Base {
class NetworkReachability;
}
namespace Feedback {
class Advertisement;
}
namespace Notification::ViewModel {
class UserNotificationCenter;
}

namespace Quill::Qml {

// The family layer: network reachability, advertisements and user notifications, which every
// product of the family shares, and the family's QML bundles. Reachability starts with the
// other network services; the advertisement feed waits in the held feed fetcher until then.
// Offline, reachability has no probe and advertisements no fetcher: neither sends anything.
class AppInitializer : public AppUtils::Qml::AppInitializer
{
public:
    using AppUtils::Qml::AppInitializer::AppInitializer;
    ~AppInitializer() override;

protected:
    void onInitialized() override;
    void initFamilyServices() override;
    void startFamilyNetworkServices() override;
    void initFamilyQml() override;
    void releaseServices() override;

    virtual void initAlertSound() {}
    virtual void initProductQml() {}
    // After the SDK's debug log is open: a product's own log files.
    virtual void initProductLogging() {}

    [[nodiscard]] Notification::ViewModel::UserNotificationCenter *notificationCenter() const
    {
        return mNotificationCenter.data();
    }

private:
    QSharedPointer<Feedback::Advertisement> mAdvertisement;
    QSharedPointer<Base::NetworkReachability> mNetworkReachability;
    QSharedPointer<Notification::ViewModel::UserNotificationCenter> mNotificationCenter;
};

} // namespace Quill::Qml
