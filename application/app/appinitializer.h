#pragma once

#include "application/app/applicationinfo.h"
#include "application/app/serviceaddresses.h"
#include "feedback/launchstatistics.h"

#include <QCommandLineOption>
#include <QHash>
#include <QList>
#include <QSharedPointer>
#include <QStringList>

#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>

namespace vantel {
class Log;
}

namespace vantel::http {
class HttpApplicationContext;
class HttpRequestsPool;
} // namespace vantel::http

namespace Feedback {
class Analytics;
class Fetcher;
class HeldFetcher;
class MessageCenter;
} // namespace Feedback

namespace Gui {
class SystemNotificationCenter;
}

namespace Base {
class Application;
}

namespace SoftwareUpdate {
class Manager;
class ManagerController;
class Parameters;
} // namespace SoftwareUpdate

namespace AppUtils {

class CommandLine;

// The fixed order of the application's life, from the command line to the end of the event
// loop (run). Layers below fill in the virtual steps: the QML layer the main view and the
// event loop, the family layer its shared services, the product its view model and theme.
// Every step runs on the GUI thread. Services created here live until run returns; they end
// before the application object, whose event loop their timers use.
//
// Nothing talks to the maker's servers before the user has accepted the end-user agreement:
// while it waits for an answer, analytics, launch statistics, reachability and update checks
// are not started and the feeds' fetches are held; acceptance starts them, rejection ends
// the application without them. A start with the agreement accepted before starts them at
// once. As soon as the application is bound to end (its main window gone), and at the latest
// when the event loop ends, every request in flight is stopped and none starts again.
// A start that finds an install of its own copy cut off half way finishes it first, as the
// next hand-off would, unless an installer still holds the copy. A second start opens its own
// logs, then hands its command line over and ends. A start that
// meets an instance that is ending waits for it to go (saying so when the wait is long) and
// then runs as the first instance. The process ends once what writes is done: a picture's
// decode still running does not hold it.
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
    // The services that need no network; those that do start in startFamilyNetworkServices.
    virtual void initFamilyServices() = 0;
    // Once the user lets the application go online (at once when the agreement was accepted
    // before).
    virtual void startFamilyNetworkServices() {}
    virtual void initQml() = 0;
    // Runs the main window's event loop; may take the message centre over.
    virtual int exec(QSharedPointer<SoftwareUpdate::Manager> manager,
                     std::unique_ptr<Feedback::MessageCenter> &messageCenter) = 0;
    // The product's service addresses, used where neither option nor setting names one.
    [[nodiscard]] virtual ServiceAddresses defaultAddresses() const = 0;
    // Releases the services of the lower layers while the application object still exists.
    virtual void releaseServices() {}

    // Opens the SDK's debug log in the application's data folder; noted as "dtlog".
    void setupDebugLog();
    // A plain SDK log file named `fileName` in the data folder, noted as "sdk" (a name
    // already noted keeps its first path). Nothing in the application opens one yet.
    [[nodiscard]] boost::shared_ptr<vantel::Log> setupSdkLog(const std::wstring &fileName);
    // Insert-if-absent: the first path noted under a name stays.
    void addLogFile(const QString &name, const QString &path);
    [[nodiscard]] const QHash<QString, QString> &logFiles() const { return mLogFiles; }

    [[nodiscard]] const ApplicationInfo &info() const { return mInfo; }
    [[nodiscard]] vantel::http::HttpApplicationContext *httpContext() const { return mHttpContext; }
    [[nodiscard]] QSharedPointer<vantel::http::HttpRequestsPool> requestsPool() const
    {
        return mRequestsPool;
    }
    [[nodiscard]] const CommandLine &commandLine() const { return *mCommandLine; }
    [[nodiscard]] const ServiceAddresses &addresses() const { return mAddresses; }
    // The fetcher of the feeds (messages, advertisements); null offline. Held until the user
    // lets the application go online.
    [[nodiscard]] std::shared_ptr<Feedback::Fetcher> feedFetcher() const { return mFeedFetcher; }
    [[nodiscard]] bool isInstallerMode() const;

    // Called by the QML layer's event loop 100 ms after it starts: asks for the end-user
    // agreement and quits the application when the user rejects it.
    void scheduleAgreementCheck();
    // Ends every request in flight and every later one; never waits. For the moment the
    // application is bound to end, not before: nothing goes online again in this process. Runs
    // when the event loop ends and again in shutDown, whoever called it earlier.
    void stopNetwork();

private:
    void parseCommandLine(const QStringList &arguments);
    void setupAttributes();
    void setupApplicationInfo();
    void setupAppLog();
    // The single-instance check: false when this start ends here, its command line handed to
    // the instance that runs, or the user gave up waiting for one that is ending.
    [[nodiscard]] bool settleInstance(Base::Application &application, const QStringList &arguments);
    // Hooks of a crash reporter; this platform has none, so they do nothing.
    void initCrashHandler();
    void initServices();
    // Analytics with the launch report, the family's network services and the update
    // checks; the held feeds are let go. Runs once.
    void startNetworkServices();
    [[nodiscard]] int runNormal();
    [[nodiscard]] int runInstaller();
    void onAgreementCheck();
    void shutDown();

    const ApplicationInfo mInfo;
    vantel::http::HttpApplicationContext *const mHttpContext; // owned by main
    QSharedPointer<vantel::http::HttpRequestsPool> mRequestsPool;
    std::unique_ptr<CommandLine> mCommandLine;
    QHash<QString, QString> mLogFiles;
    QSharedPointer<SoftwareUpdate::Parameters> mParameters;
    ServiceAddresses mAddresses;
    QSharedPointer<Feedback::Analytics> mAnalytics;
    QSharedPointer<Gui::SystemNotificationCenter> mSystemNotificationCenter;

    // Network consent: mNetworkHeld while the agreement waits for the user.
    bool mNetworkHeld = false;
    bool mNetworkStarted = false;
    std::shared_ptr<Feedback::Fetcher> mFeedFetcher;
    std::shared_ptr<Feedback::HeldFetcher> mHeldFetcher; // the gate inside mFeedFetcher, if any
    Feedback::LaunchStatistics::Launch mLaunch;
    // Normal mode only; the controller runs the periodic update checks.
    QSharedPointer<SoftwareUpdate::Manager> mUpdateManager;
    std::unique_ptr<SoftwareUpdate::ManagerController> mUpdateController;
};

} // namespace AppUtils
