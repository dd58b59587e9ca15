/*
 * Registers the library's QML module and limits where an engine may load code from. registerModule
 * does its registrations once per process behind a once_flag: first the meta-types and the
 * resource bundle, then the singletons and types under the URI "vantel.base" 1.0.
 * loadOnlyFromResources installs one shared interceptor on an engine and replaces its import
 * paths. The interceptor passes qrc URLs and files under Qt's QML import folder and redirects
 * every other source to a refused resource.
 */
#include "base/qmlmodule.h"

#include "base/action.h"
#include "base/filesystem.h"
#include "base/log.h"
#include "util/make_shared_helper.h"
#include "base/networkreachability.h"
#include "base/notifylistmodel.h"
#include "base/notifyselectionmodel.h"
#include "base/platform.h"
#include "base/registertypes.h"
#include "base/sandbox.h"
#include "base/screen.h"
#include "base/signalreturnvalue.h"
#include "base/transform.h"
#include "base/version.h"

#include <QDir>
#include <QLibraryInfo>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QUrl>

#include <mutex>

// Resource initialisers live in the global namespace.
static void initializeBaseResources()
{
    Q_INIT_RESOURCE(vantel_base);
}

namespace Base::Qml {

namespace {

constexpr const char *kUri = "vantel.base";

template <typename T>
void registerSingleton(const char *name)
{
    // The lambda captures nothing, so it converts to the plain function pointer the registration
    // takes; each engine that asks gets a new T.
    qmlRegisterSingletonType<T>(kUri, 1, 0, name,
                                [](QQmlEngine *, QJSEngine *) -> QObject * { return new T; });
}

template <typename T>
void registerUncreatable(const char *name, const char *className)
{
    // The message QML reports when code tries to create the type, naming its C++ class.
    qmlRegisterUncreatableType<T>(kUri, 1, 0, name,
                                  QStringLiteral("Cant'create %1!").arg(QLatin1String(className)));
}

// The process's instance, which no engine may delete. Without one, each engine gets an
// inert object of its own that checks nothing, rather than no singleton at all.
QObject *reachabilitySingleton(QQmlEngine *, QJSEngine *)
{
    if (NetworkReachability *shared = NetworkReachability::instance()) {
        // CppOwnership stops any engine from deleting the shared instance when it is collected or
        // the engine is destroyed.
        QQmlEngine::setObjectOwnership(shared, QQmlEngine::CppOwnership);
        return shared;
    }
    Log::warning(
        QStringLiteral("NetworkReachability used in QML before the application created it"));
    // No ownership is set on this object, so it belongs to the engine that asked for it and goes
    // with that engine.
    return new vantel::MakeSharedHelper<NetworkReachability>(nullptr,
                                                             NetworkReachabilitySettings{});
}

// Stateless, so one object serves every engine and the type loader's thread.
class ResourceOnlyInterceptor : public QQmlAbstractUrlInterceptor
{
public:
    QUrl intercept(const QUrl &url, DataType type) override
    {
        // UrlString values are url properties handed to QML code rather than sources being loaded,
        // so they pass unchecked.
        if (type == UrlString || isTrusted(url))
            return url;
        Log::warning(QStringLiteral("QML source refused, only compiled-in sources load: %1")
                         .arg(url.toDisplayString()));
        // The replacement is itself a qrc URL, so it passes this check if it is intercepted again.
        return QUrl(QStringLiteral("qrc:/base/refused"));
    }

private:
    static bool isTrusted(const QUrl &url)
    {
        if (url.scheme() == QLatin1String("qrc"))
            return true;
        if (!url.isLocalFile())
            return false;
        // Initialised once, safely even from the type loader's thread. The trailing slash stops a
        // sibling folder such as ".../qml-extra" from matching the prefix ".../qml".
        static const QString qtModules =
            QDir::cleanPath(QLibraryInfo::location(QLibraryInfo::Qml2ImportsPath))
            + QLatin1Char('/');
        // cleanPath resolves ".." first, so "<imports>/../evil.qml" becomes a path outside the
        // folder and is refused.
        return QDir::cleanPath(url.toLocalFile()).startsWith(qtModules);
    }
};

} // namespace

void registerModule()
{
    static std::once_flag once;
    // Concurrent callers wait for the single run, and later callers skip it.
    std::call_once(once, [] {
        Base::registerTypes();
        initializeBaseResources();

        // Registered under the spelling used in property and signal signatures, so that lookups by
        // type name find them.
        qRegisterMetaType<QQuickImageProvider *>("QQuickImageProvider*");
        qRegisterMetaType<FileSystem::Location>("Base::FileSystem::Location");

        registerSingleton<Platform>("Platform");
        registerSingleton<Sandbox>("Sandbox");
        registerSingleton<Version>("Version");
        registerSingleton<FileSystem>("FileSystem");
        registerSingleton<Transform>("Transform");
        // Uses its own provider rather than registerSingleton, so that each engine gets the shared
        // instance instead of a new object.
        qmlRegisterSingletonType<NetworkReachability>(kUri, 1, 0, "NetworkReachability",
                                                      reachabilitySingleton);

        registerUncreatable<Action>("Action", "Base::Action");
        registerUncreatable<NotifyListModel>("NotifyListModel", "Base::NotifyListModel");
        registerUncreatable<NotifySelectionModel>("NotifySelectionModel",
                                                  "Base::NotifySelectionModel");

        qmlRegisterType<Screen>(kUri, 1, 0, "Screen");
        qmlRegisterType<SignalReturnValue>(kUri, 1, 0, "SignalReturnValue");
    });
}

void loadOnlyFromResources(QQmlEngine &engine)
{
    // The engine does not take ownership of the interceptor, so it must outlive every engine; a
    // function-local static does.
    static ResourceOnlyInterceptor interceptor;
    engine.setUrlInterceptor(&interceptor);
    // Replaces the whole list, so the engine's default import paths, other than Qt's module
    // folder, are dropped.
    engine.setImportPathList({QLibraryInfo::location(QLibraryInfo::Qml2ImportsPath),
                              QString::fromLatin1(ImportPath)});
}

} // namespace Base::Qml
