#pragma once

#include "application/app/applicationinfo.h"
#include "application/app/serviceaddresses.h"

#include <QCommandLineOption>
#include <QList>
#include <QSharedPointer>
#include <QStringList>

#include <memory>

namespace vantel::http {
class HttpApplicationContext;
class HttpRequestsPool;
} // namespace vantel::http

namespace Feedback {
class Analytics;
class MessageCenter;
} // namespace Feedback

namespace Gui {
class SystemNotificationCenter;
}

namespace SoftwareUpdate {
class Manager;
class Parameters;
} // namespace SoftwareUpdate

namespace AppUtils {

class CommandLine;

// The fixed order of the application's life, from the command line to the end of the event
// loop (run). Layers below fill in the virtual steps: the QML layer the main view and the
// event loop, the family layer its shared services, the product its view model and theme.
// Every step runs on the GUI thread. Services created here live until run returns; they end
// before the application object, whose event loop their timers use.
class AppInitializer
{
public:
    // `httpContext` must outlive this object.
    AppInitializer(ApplicationInfo info, vantel::http::HttpApplicationContext *httpContext,
                   QSharedPointer<vantel::http::HttpRequestsPool> requestsPool);
    virtual ~AppInitializer();
    AppInitializer(const AppInitializer &) = delete;
    AppInitializer &operator=(const AppInitializer &) = delete;

    // The whole run; `argc` must stay alive while it runs (the application object keeps a
    // reference). Returns the event loop's exit code, 0 for a second instance.
    [[nodiscard]] int run(int &argc, char **argv);

protected:
    virtual QList<QCommandLineOption> additionalCommandLineOptions() = 0;
    // Qt attributes and logging rules that must be set before the application object exists.
    virtual void configureGuiEnvironment() = 0;
    // After the application log is open.
    virtual void onInitialized() {}
    virtual void initFamilyServices() = 0;
    virtual void initQml() = 0;
    // Runs the main window's event loop; may take the message centre over.
    virtual int exec(QSharedPointer<SoftwareUpdate::Manager> manager,
                     std::unique_ptr<Feedback::MessageCenter> &messageCenter) = 0;
    // The product's service addresses, used where neither option nor setting names one.
    [[nodiscard]] virtual ServiceAddresses defaultAddresses() const = 0;
    // Releases the services of the lower layers while the application object still exists.
    virtual void releaseServices() {}

    // Opens the SDK's debug log in the application's data folder.
    void setupDebugLog();

    [[nodiscard]] const ApplicationInfo &info() const { return mInfo; }
    [[nodiscard]] vantel::http::HttpApplicationContext *httpContext() const { return mHttpContext; }
    [[nodiscard]] QSharedPointer<vantel::http::HttpRequestsPool> requestsPool() const
    {
        return mRequestsPool;
    }
    [[nodiscard]] const CommandLine &commandLine() const { return *mCommandLine; }
    [[nodiscard]] const ServiceAddresses &addresses() const { return mAddresses; }
    [[nodiscard]] bool isInstallerMode() const;

    // Called by the QML layer's event loop 100 ms after it starts: asks for the end-user
    // agreement and quits the application when the user rejects it.
    void scheduleAgreementCheck();

private:
    void parseCommandLine(const QStringList &arguments);
    void setupAttributes();
    void setupApplicationInfo();
    void setupAppLog();
    void initServices();
    [[nodiscard]] int runNormal();
    [[nodiscard]] int runInstaller();
    void onAgreementCheck();
    void shutDown();

    const ApplicationInfo mInfo;
    vantel::http::HttpApplicationContext *const mHttpContext; // owned by main
    QSharedPointer<vantel::http::HttpRequestsPool> mRequestsPool;
    std::unique_ptr<CommandLine> mCommandLine;
    QSharedPointer<SoftwareUpdate::Parameters> mParameters;
    ServiceAddresses mAddresses;
    QSharedPointer<Feedback::Analytics> mAnalytics;
    QSharedPointer<Gui::SystemNotificationCenter> mSystemNotificationCenter;
};

} // namespace AppUtils
