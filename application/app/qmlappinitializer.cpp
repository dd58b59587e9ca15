#include "application/app/qmlappinitializer.h"

#include "application/app/qmlsetup.h"
#include "application/mainviewmodelbase.h"
#include "base/application.h"
#include "base/log.h"
#include "feedback/messagecenter.h"
#include "gui/dialog.h"
#include "softwareupdate/manager.h"

#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QWindow>

#include <csignal>

namespace AppUtils::Qml {

const QCommandLineOption AppInitializer::openglOption(
    {QStringLiteral("o"), QStringLiteral("opengl")},
    QStringLiteral("OpenGL render mode: 'desktop', 'es' or 'software'."), QStringLiteral("opengl"));

AppInitializer::AppInitializer(const QString &mainViewUrl, ApplicationInfo info,
                               vantel::http::HttpApplicationContext *httpContext,
                               QSharedPointer<vantel::http::HttpRequestsPool> requestsPool,
                               const QString &defaultFolder)
    : AppUtils::AppInitializer(std::move(info), httpContext, std::move(requestsPool))
    , mMainViewUrl(mainViewUrl)
    , mDefaultFolder(defaultFolder)
{
}

AppInitializer::~AppInitializer() = default;

QList<QCommandLineOption> AppInitializer::additionalCommandLineOptions()
{
    return qmlCommandLineOptions();
}

void AppInitializer::configureGuiEnvironment()
{
    QLoggingCategory::setFilterRules(QStringLiteral("qt.scenegraph.general=true\nqt.gui.icc=false"));
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

namespace {

// A test's hold on the moment between the decision to quit and the end of the event loop,
// which a loaded machine's window teardown stretches: with SONVEX_TEST_STOP_AT_QUIT in the
// environment the process stops itself there, and the test lets it go on.
void stopAtQuitForTests()
{
    if (qEnvironmentVariableIsSet("SONVEX_TEST_STOP_AT_QUIT"))
        ::raise(SIGSTOP);
}

// Whether this display gives Qt Quick an OpenGL context. A remote X display without GLX or a
// machine without drivers does not, and Qt Quick would abort at the first window.
bool openGlAvailable()
{
    QOpenGLContext context;
    return context.create();
}

} // namespace

void AppInitializer::initQml()
{
    // Software drawing loses only some effects; a backend the user chose stays.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && !openGlAvailable()) {
        Base::Log::warning(QStringLiteral("No OpenGL on this display: the views are drawn in software"));
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    }
    mDialog = std::make_unique<Mvvm::Qml::Dialog>(mDefaultFolder, QString());
    Gui::Qml::initQml();
    initFamilyQml();
}

// Other windows (an update dialog, a notice) would keep the application running with
// nothing of it left on screen once the main window is gone. The requests stop here, as the
// quit is decided: the loop ends only after the rest of the window's close (its scene graph
// and native window go), which a loaded machine stretches, and nothing of it needs them.
void AppInitializer::quitWithMainWindow()
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        const QVariant type = window->property(Mvvm::Qml::Dialog::kDialogTypeProperty);
        if (type.isValid() && type.toInt() == Mvvm::Qml::Dialog::MainWindow) {
            QObject::connect(window, &QWindow::visibleChanged, QCoreApplication::instance(),
                             [this](bool visible) {
                                 if (visible)
                                     return;
                                 Base::Application::quit();
                                 stopNetwork();
                                 stopAtQuitForTests();
                             });
        }
    }
}

int AppInitializer::exec(QSharedPointer<SoftwareUpdate::Manager> manager,
                         std::unique_ptr<Feedback::MessageCenter> &messageCenter)
{
    std::unique_ptr<MainViewModel> viewModel = createMainViewModel(manager, messageCenter);
    // A main view that does not load would leave an event loop with no window to end it.
    if (mDialog->showDialog(mMainViewUrl, viewModel.get(), Mvvm::Qml::Dialog::MainWindow)
        == Mvvm::Qml::Dialog::kLoadFailed)
        return 1;
    QObject::connect(Base::Application::instance(), &Base::Application::messageAvailable,
                     viewModel.get(), &MainViewModel::receiveAlert);
    quitWithMainWindow();
    scheduleAgreementCheck();
    const int result = Base::Application::exec();
    // Views still up when the loop ends (a rejected agreement quits under an open window) bind
    // to the view model: they go first.
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        if (window->property(Mvvm::Qml::Dialog::kDialogTypeProperty).isValid())
            delete window;
    }
    viewModel.reset();
    return result;
}

void AppInitializer::releaseServices()
{
    mDialog.reset();
}

} // namespace AppUtils::Qml
