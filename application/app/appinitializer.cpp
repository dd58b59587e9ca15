#include "application/app/appinitializer.h"

#include "application/app/agreement.h"
#include "application/app/commandline.h"
#include "base/application.h"
#include "base/crashhandler.h"
#include "base/filesystem.h"
#include "base/log.h"
#include "base/platform.h"
#include "feedback/abtesting.h"
#include "feedback/analytics.h"
#include "feedback/applicationdirectories.h"
#include "feedback/httpfetcher.h"
#include "feedback/launchstatistics.h"
#include "feedback/links.h"
#include "feedback/messagecenter.h"
#include "feedback/urlparams.h"
#include "gui/systemnotificationcenter.h"
#include "gui/translator.h"
#include "softwareupdate/installer.h"
#include "softwareupdate/manager.h"
#include "softwareupdate/parameters.h"

#include "ffmpeg/convert/convert_video_to_audio.h"
#include "http/http_requests_pool.h"
#include "log/debug_log.h"
#include "pipeline/media_file.h"

#include <QIcon>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

namespace AppUtils {

namespace {

QString dataFolder()
{
    return Base::FileSystem::location(QStandardPaths::AppLocalDataLocation, true, true);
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
    Base::CrashHandler::initialize(dataFolder() + QStringLiteral("/../crashdb"),
                                   Feedback::Links::instance()
                                       ? Feedback::Links::instance()->crashReportUrl()
                                       : QString());
    Base::CrashHandler::updateSettings(Feedback::Links::instance()
                                           ? Feedback::Links::instance()->crashSettingsUrl()
                                           : QString());
    Gui::Translator *translator = Gui::Translator::create(mInfo.camelCaseId, mCommandLine->locale());
    Feedback::UrlParams::create(mInfo.urlSource, translator->currentLanguage());

    // The process this update replaces needs a moment to end before the instance check.
    if (mParameters->isUpdated())
        QThread::sleep(2);
    application.initializeSingleInstance(mInfo.upperCaseId, true);

    int result = 0;
    if (isInstallerMode() || !application.isRunning()) {
        QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath());
        initQml();
        initServices();
        result = isInstallerMode() ? runInstaller() : runNormal();
        shutDown();
    } else {
        application.sendMessage(arguments.join(QLatin1Char(' ')));
    }
    return result;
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
    onInitialized();
}

void AppInitializer::setupDebugLog()
{
    vantel::OpenDebugLog(dataFolder().toStdString());
}

void AppInitializer::initServices()
{
    mAddresses = ServiceAddresses::resolve(*mCommandLine, defaultAddresses());
    if (mAddresses.offline)
        Base::Log::info(QStringLiteral("Offline: no service uses the network"));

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
    Feedback::ABTesting::initialize(-1);
    // Offline, the thanks page is not opened: the browser would go to the network for us.
    Feedback::LaunchStatistics::report(!mParameters->isUpdated() && !mAddresses.offline, true);
    if (!isInstallerMode())
        Feedback::ApplicationDirectories::save();
    mSystemNotificationCenter = Gui::SystemNotificationCenter::create();
    initFamilyServices();
}

int AppInitializer::runNormal()
{
    auto manager = QSharedPointer<SoftwareUpdate::Manager>::create(
        mInfo.applicationId, QCoreApplication::applicationName(),
        QCoreApplication::applicationVersion(), mAddresses.appcast, *mHttpContext, mRequestsPool);

    std::shared_ptr<Feedback::Fetcher> fetcher;
    if (!mAddresses.offline)
        fetcher = std::make_shared<Feedback::HttpFetcher>(*mHttpContext);
    auto messageCenter = std::make_unique<Feedback::MessageCenter>(
        fetcher,
        Feedback::MessageCenter::Parameters{mAddresses.messages, mInfo.shortName, mInfo.version,
                                            Base::Platform::platform(),
                                            Feedback::LaunchStatistics::runCount()});

    manager->setAutoUpdateAvailable(false);
    // The update controller (periodic checks and their dialogs) starts here, unless offline,
    // and is deleted after the event loop.

    const int result = exec(manager, messageCenter);
    messageCenter.reset();
    return result;
}

int AppInitializer::runInstaller()
{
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
    // Queued: install() may ask to quit before the event loop runs.
    QObject::connect(installer.data(), &SoftwareUpdate::Installer::quitRequested,
                     QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    // The installer controller (its progress view) starts here and is deleted after the loop.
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
    if (!Agreement::check(mInfo.applicationId, QStringLiteral("eula"), 1))
        QCoreApplication::quit();
}

void AppInitializer::shutDown()
{
    // Conversions and file opens still running report into view models that are gone;
    // they end here, before the application object.
    vantel::media::shutdown_converter();
    vantel::media::media_file::shutdown();
    releaseServices();
    mSystemNotificationCenter.reset();
    mAnalytics.reset();
}

} // namespace AppUtils
