#include "application/app/appinitializer.h"

#include "application/app/agreement.h"
#include "application/app/commandline.h"
#include "application/app/endingnotice.h"
#include "base/application.h"
#include "base/crashhandler.h"
#include "base/filesystem.h"
#include "base/launcher.h"
#include "base/log.h"
#include "base/platform.h"
#include "feedback/abtesting.h"
#include "feedback/analytics.h"
#include "feedback/applicationdirectories.h"
#include "feedback/heldfetcher.h"
#include "feedback/httpfetcher.h"
#include "feedback/launchstatistics.h"
#include "feedback/links.h"
#include "feedback/messagecenter.h"
#include "feedback/urlparams.h"
#include "gui/systemnotificationcenter.h"
#include "gui/translator.h"
#include "softwareupdate/applicationfolder.h"
#include "softwareupdate/installer.h"
#include "softwareupdate/installercontroller.h"
#include "softwareupdate/manager.h"
#include "softwareupdate/managercontroller.h"
#include "softwareupdate/parameters.h"

#include "ffmpeg/convert/convert_video_to_audio.h"
#include "http/http_application_context.h"
#include "http/http_requests_pool.h"
#include "log/debug_log.h"
#include "pipeline/media_file.h"

#include <QIcon>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

#include <boost/filesystem/path.hpp>

namespace AppUtils {

namespace {

QString dataFolder()
{
    return Base::FileSystem::location(QStandardPaths::AppLocalDataLocation, true, true);
}

// The feeds' time-out. The quit test stretches it (SONVEX_TEST_FEED_TIMEOUT_MS): a quit held
// by a feed then ends minutes late, far from a loaded machine's slow quit.
std::int64_t feedTimeoutMs()
{
    const int testMs = qEnvironmentVariableIntValue("SONVEX_TEST_FEED_TIMEOUT_MS");
    return testMs > 0 ? testMs : Feedback::HttpFetcher::defaultTimeoutMs;
}

const QString agreementKind = QStringLiteral("eula");
constexpr int agreementVersion = 1;

// The pages the update notices point to; empty without a links catalogue.
QString siteUrl()
{
    return Feedback::Links::instance() ? Feedback::Links::instance()->siteUrl() : QString();
}

QString supportMailUrl()
{
    return Feedback::Links::instance() ? Feedback::Links::instance()->supportMailUrl()
                                       : QString();
}

} // namespace

AppInitializer::AppInitializer(ApplicationInfo info,
                               vantel::http::HttpApplicationContext *httpContext,
                               QSharedPointer<vantel::http::HttpRequestsPool> requestsPool)
    : mInfo(std::move(info))
    , mHttpContext(httpContext)
    , mRequestsPool(std::move(requestsPool))
{
}

AppInitializer::~AppInitializer() = default;

int AppInitializer::run(int &argc, char **argv)
{
    const QStringList arguments = Base::Application::arguments(argc, argv);
    parseCommandLine(arguments);
    setupAttributes();

    Base::Application application(argc, argv);
    setupApplicationInfo();
    setupAppLog();
    // An install of this copy that was cut off is finished before anything uses the copy.
    if (!isInstallerMode())
        (void)SoftwareUpdate::Installer::finishInterruptedInstall(
            SoftwareUpdate::ApplicationFolder::path());
    initCrashHandler();
    Base::Launcher::openUrlsWithDesktopOpener();
    Gui::Translator *translator = Gui::Translator::create(mInfo.camelCaseId, mCommandLine->locale());
    Feedback::UrlParams::create(mInfo.urlSource, translator->currentLanguage());

    // The process this update replaces needs a moment to end before the instance check.
    if (mParameters->isUpdated())
        QThread::sleep(2);
    if (!settleInstance(application, arguments))
        return 0;

    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath());
    // The window is gone when the loop ends: what is still on the network ends with it, so the
    // process never outlives the window by a server's time-out.
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [this] { stopNetwork(); });
    initQml();
    initServices();
    const int result = isInstallerMode() ? runInstaller() : runNormal();
    shutDown();
    // Here the process ends at once when a picture's decode still runs.
    application.finish(result);
    return result;
}

bool AppInitializer::settleInstance(Base::Application &application, const QStringList &arguments)
{
    const EndingNotice notice(application);
    application.initializeSingleInstance(mInfo.upperCaseId, true);
    if (isInstallerMode() || !application.isRunning())
        return true;
    if (notice.givenUp())
        return false;
    // The instance may end before it takes the command line: this start is the first then.
    if (!application.sendMessage(arguments.join(QLatin1Char(' '))))
        return true;
    // In this start's own log: why it ends without a window.
    if (!notice.givenUp())
        Base::Log::info(QStringLiteral("Another instance runs: the command line goes to it"));
    return false;
}

bool AppInitializer::isInstallerMode() const
{
    return mParameters && mParameters->isInstall();
}

void AppInitializer::parseCommandLine(const QStringList &arguments)
{
    mCommandLine = std::make_unique<CommandLine>(additionalCommandLineOptions());
    mCommandLine->parse(arguments);
    mParameters = QSharedPointer<SoftwareUpdate::Parameters>::create(arguments);
}

void AppInitializer::setupAttributes()
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.icc=false"));
    configureGuiEnvironment();
}

void AppInitializer::setupApplicationInfo()
{
    QCoreApplication::setOrganizationName(mInfo.organisationDomain);
    QCoreApplication::setApplicationName(mInfo.applicationName);
    QCoreApplication::setApplicationVersion(mInfo.version);
    QApplication::setWindowIcon(QIcon(mInfo.iconPath));
}

void AppInitializer::setupAppLog()
{
    Base::Log::initialize(mCommandLine->logItems());
    addLogFile(QStringLiteral("app"), Base::Log::logFilePath());
    onInitialized();
}

void AppInitializer::initCrashHandler()
{
    const Feedback::Links *links = Feedback::Links::instance();
    Base::CrashHandler::initialize(dataFolder() + QStringLiteral("/../crashdb"),
                                   links ? links->crashReportUrl() : QString(), mLogFiles);
    Base::CrashHandler::updateSettings(mRequestsPool,
                                       links ? links->crashSettingsUrl() : QString());
}

void AppInitializer::setupDebugLog()
{
    vantel::OpenDebugLog(dataFolder().toStdString());
    addLogFile(QStringLiteral("dtlog"), QString::fromStdString(vantel::DebugLogPath()));
}

boost::shared_ptr<vantel::Log> AppInitializer::setupSdkLog(const std::wstring &fileName)
{
    const boost::filesystem::path path =
        boost::filesystem::path(dataFolder().toStdWString()) / fileName;
    addLogFile(QStringLiteral("sdk"), QString::fromStdWString(path.wstring()));
    return vantel::Log::create(path.wstring());
}

void AppInitializer::addLogFile(const QString &name, const QString &path)
{
    if (!mLogFiles.contains(name))
        mLogFiles.insert(name, path);
}

void AppInitializer::initServices()
{
    mAddresses = ServiceAddresses::resolve(*mCommandLine, defaultAddresses());
    if (mAddresses.offline)
        Base::Log::info(QStringLiteral("Offline: no service uses the network"));
    // The installer asks for no agreement; the product's run holds its traffic until the
    // user has accepted it.
    mNetworkHeld = !isInstallerMode()
                   && !Agreement::isAccepted(agreementKind, agreementVersion);
    if (!mAddresses.offline)
        mFeedFetcher = std::make_shared<Feedback::HttpFetcher>(*mHttpContext, feedTimeoutMs());
    if (mNetworkHeld) {
        mHeldFetcher = std::make_shared<Feedback::HeldFetcher>(mFeedFetcher);
        mFeedFetcher = mHeldFetcher;
    }

    Feedback::ABTesting::initialize(-1);
    mLaunch = Feedback::LaunchStatistics::count();
    if (!isInstallerMode())
        Feedback::ApplicationDirectories::save();
    mSystemNotificationCenter = Gui::SystemNotificationCenter::create();
    initFamilyServices();
}

void AppInitializer::startNetworkServices()
{
    if (mNetworkStarted)
        return;
    mNetworkStarted = true;
    mNetworkHeld = false;

    QString version = QCoreApplication::applicationVersion();
    if (!mInfo.versionSuffix.isEmpty())
        version += QLatin1Char('/') + mInfo.versionSuffix;
    // Offline, hits are built and dropped: without a pool nothing is sent.
    const QStringList collectors =
        mAddresses.collector.isEmpty() ? QStringList() : QStringList{mAddresses.collector};
    mAnalytics = Feedback::Analytics::create(
        mAddresses.offline ? QSharedPointer<vantel::http::HttpRequestsPool>() : mRequestsPool,
        mInfo.analyticsTrackingId, Feedback::Analytics::sharedClientId(),
        QCoreApplication::applicationName(), version, collectors);
    // Offline, the thanks page is not opened: the browser would go to the network for us.
    Feedback::LaunchStatistics::announce(mLaunch, !mParameters->isUpdated() && !mAddresses.offline,
                                         true);
    startFamilyNetworkServices();
    // The store page is a visit to the maker's site too: never before the agreement.
    if (!isInstallerMode() && !mAddresses.offline)
        Feedback::LaunchStatistics::showOnRun();
    // Offline its checks fail before anything is sent; the silent ones only reach the log.
    if (mUpdateManager)
        mUpdateController = std::make_unique<SoftwareUpdate::ManagerController>(
            mUpdateManager, siteUrl(), supportMailUrl());
    if (mHeldFetcher)
        mHeldFetcher->release();
}

int AppInitializer::runNormal()
{
    mUpdateManager = QSharedPointer<SoftwareUpdate::Manager>::create(
        mInfo.applicationId, QCoreApplication::applicationName(),
        QCoreApplication::applicationVersion(), mAddresses.appcast, *mHttpContext, mRequestsPool);
    auto messageCenter = std::make_unique<Feedback::MessageCenter>(
        mFeedFetcher,
        Feedback::MessageCenter::Parameters{mAddresses.messages, mInfo.shortName, mInfo.version,
                                            Base::Platform::platform(),
                                            Feedback::LaunchStatistics::runCount()});
    mUpdateManager->setAutoUpdateAvailable(false);
    if (!mNetworkHeld)
        startNetworkServices();

    const int result = exec(mUpdateManager, messageCenter);
    mUpdateController.reset();
    messageCenter.reset();
    return result;
}

int AppInitializer::runInstaller()
{
    startNetworkServices();
    // Installs only what the updater's hand-off record names; a bare "suinstall" option
    // copies and runs nothing and ends as a failure.
    auto installer = QSharedPointer<SoftwareUpdate::Installer>::create(mParameters,
                                                                       mInfo.applicationUuid);
    bool failed = false;
    QObject::connect(installer.data(), &SoftwareUpdate::Installer::failed, installer.data(),
                     [&failed](SoftwareUpdate::Installer::Error error) {
                         failed = true;
                         Base::Log::error(QStringLiteral("Installation failed: error %1")
                                              .arg(int(error)));
                     });
    // Deleted after the loop, before the Installer.
    SoftwareUpdate::InstallerController installerController(installer, siteUrl(),
                                                            supportMailUrl());
    // Queued: install() may ask to quit before the event loop runs. Through the controller: a
    // failure notice is read first.
    QObject::connect(&installerController, &SoftwareUpdate::InstallerController::quitRequested,
                     QCoreApplication::instance(), &Base::Application::quit, Qt::QueuedConnection);
    installer->install();
    const int result = Base::Application::exec();
    return failed ? 1 : result;
}

void AppInitializer::scheduleAgreementCheck()
{
    QTimer::singleShot(100, QCoreApplication::instance(), [this] { onAgreementCheck(); });
}

void AppInitializer::onAgreementCheck()
{
    if (!Agreement::check(mInfo.applicationId, agreementKind, agreementVersion)) {
        Base::Application::quit();
        return;
    }
    startNetworkServices();
}

void AppInitializer::stopNetwork()
{
    // Feeds still held wait on worker threads; they fail now, before their owners go.
    if (mHeldFetcher)
        mHeldFetcher->refuse();
    // Feeds and banners on Qt's pool (which the application object waits for), hits, the
    // update check and the reachability probe: all on this context or its copies.
    mHttpContext->stopRequests();
}

void AppInitializer::shutDown()
{
    stopNetwork();
    // Conversions and file opens still running report into view models that are gone;
    // they end here, before the application object.
    vantel::media::shutdown_converter();
    vantel::media::media_file::shutdown();
    releaseServices();
    mUpdateManager.reset();
    mSystemNotificationCenter.reset();
    mAnalytics.reset();
}

} // namespace AppUtils
