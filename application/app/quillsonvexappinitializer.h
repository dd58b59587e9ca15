#pragma once

#include "application/app/quillappinitializer.h"

namespace QuillSonvex {

// The product layer: the conversion window's view model, the alert sound, the product's QML
// types and theme, and the product's addresses.
class AppInitializer : public Quill::Qml::AppInitializer
{
public:
    // The file dialogs open in the user's Movies folder first.
    AppInitializer(const QString &mainViewUrl, AppUtils::ApplicationInfo info,
                   vantel::http::HttpApplicationContext *httpContext,
                   QSharedPointer<vantel::http::HttpRequestsPool> requestsPool);
    ~AppInitializer() override;

protected:
    std::unique_ptr<AppUtils::Qml::MainViewModel>
    createMainViewModel(QSharedPointer<SoftwareUpdate::Manager> manager,
                        std::unique_ptr<Feedback::MessageCenter> &messageCenter) override;
    void initAlertSound() override;
    void initProductQml() override;
    [[nodiscard]] AppUtils::ServiceAddresses defaultAddresses() const override;
};

} // namespace QuillSonvex
