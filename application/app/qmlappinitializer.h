#pragma once

#include "application/app/appinitializer.h"

#include <QObject>
#include <QString>

#include <memory>

namespace Mvvm::Qml {
class Dialog;
}

namespace AppUtils::Qml {

class MainViewModel;

// The QML layer of the start-up chain: every view opens through one dialog service, the main
// view with the product's view model as its data context, and the event loop runs while it
// is open. A later start's message raises the main window.
class AppInitializer : public AppUtils::AppInitializer
{
public:
    // `defaultFolder` is where the file dialogs open first.
    AppInitializer(const QString &mainViewUrl, ApplicationInfo info,
                   vantel::http::HttpApplicationContext *httpContext,
                   QSharedPointer<vantel::http::HttpRequestsPool> requestsPool,
                   const QString &defaultFolder);
    ~AppInitializer() override;

    // "o", "opengl": the OpenGL render mode. This platform leaves the choice to Qt, so the
    // option is neither registered nor read; the command line ignores it like any unknown one.
    static const QCommandLineOption openglOption;

protected:
    QList<QCommandLineOption> additionalCommandLineOptions() override;
    void configureGuiEnvironment() override;
    void initQml() override;
    int exec(QSharedPointer<SoftwareUpdate::Manager> manager,
             std::unique_ptr<Feedback::MessageCenter> &messageCenter) override;
    void releaseServices() override;

    virtual void initFamilyQml() = 0;
    virtual QList<QCommandLineOption> qmlCommandLineOptions() { return {}; }
    // The main window's view model; it takes the message centre over.
    [[nodiscard]] virtual std::unique_ptr<MainViewModel>
    createMainViewModel(QSharedPointer<SoftwareUpdate::Manager> manager,
                        std::unique_ptr<Feedback::MessageCenter> &messageCenter) = 0;

    [[nodiscard]] Mvvm::Qml::Dialog *dialog() const { return mDialog.get(); }

private:
    // Quits the application when the main window closes, whatever other window is open; the
    // network stops then, before the window's teardown.
    void quitWithMainWindow();

    const QString mMainViewUrl;
    const QString mDefaultFolder;
    // Made once the application object exists; gone before it.
    std::unique_ptr<Mvvm::Qml::Dialog> mDialog;
};

} // namespace AppUtils::Qml
