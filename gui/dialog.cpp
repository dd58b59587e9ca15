/*
 * Shows QML views in QQuickView windows, and native file, folder and message dialogs, for view
 * models. Each view gets the process-wide import paths, plugin paths, context properties and
 * components recorded at start-up, its view model as "dataContext" and the model's image-provider
 * properties; modal views run in a nested event loop until hidden and yield the root's
 * dialogResult. The file and message dialogs go through DialogChooser::current(), start in the
 * folder DialogMemory remembers per kind and settings suffix, store the folder of what was chosen
 * and give focus back to the window that had it. The main window is told apart by the
 * kDialogTypeProperty set on its view.
 */
#include "gui/dialog.h"

#include "base/application.h"
#include "base/filesystem.h"
#include "base/log.h"
#include "gui/dialogcallbacks.h"
#include "gui/dialogchooser.h"
#include "gui/dialogmemory.h"
#include "gui/dialognativeeventfilter.h"
#include "gui/dialogwindowproperties.h"
#include "base/proxyimageprovider.h"
#include "gui/widgetplacement.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMetaProperty>
#include <QPointer>
#include <QPushButton>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

#include <memory>
#include <utility>

namespace Mvvm::Qml {

namespace {

using DialogMemory::Folder;

// Written during start-up only, read by every showDialog.
struct ViewConfiguration
{
    QStringList importPaths;
    QStringList pluginPaths;
    QMap<QString, QVariant> contextProperties;
    QMap<QString, QString> contextComponents;
};

ViewConfiguration &configuration()
{
    // A function-local static, built on first use, so the setters may run before any view exists.
    static ViewConfiguration config;
    return config;
}

const QString kDataContext = QStringLiteral("dataContext");

// A variant holding a QObject pointer type is read from its storage directly; other types only
// through a conversion to QObject*.
QObject *heldObject(const QVariant &value)
{
    if (QMetaType::typeFlags(value.userType()) & QMetaType::PointerToQObject)
        return *static_cast<QObject *const *>(value.constData());
    if (value.canConvert<QObject *>())
        return value.value<QObject *>();
    return nullptr;
}

void addImageProviders(QQmlEngine *engine, const QObject *viewModel)
{
    const QMetaObject *meta = viewModel->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!property.isReadable() || qstrcmp(property.typeName(), "QQuickImageProvider*") != 0)
            continue;
        auto *provider = property.read(viewModel).value<QQuickImageProvider *>();
        if (provider)
            engine->addImageProvider(QString::fromLatin1(property.name()),
                                     new Base::Qml::ProxyImageProvider(provider));
    }
}

void setUpContext(QQuickView *view)
{
    const ViewConfiguration &config = configuration();
    QQmlContext *context = view->rootContext();
    for (auto it = config.contextProperties.cbegin(); it != config.contextProperties.cend(); ++it)
        context->setContextProperty(it.key(), it.value());
    // The view itself, so the QML can reach its window.
    context->setContextProperty(QStringLiteral("windowContext"), view);
}

void setUpViewModel(QQuickView *view, const QVariant &viewModel)
{
    // An invalid view model leaves "dataContext" unset.
    if (!viewModel.isValid())
        return;
    if (const QObject *object = heldObject(viewModel))
        addImageProviders(view->engine(), object);
    view->rootContext()->setContextProperty(kDataContext, viewModel);
}

void setUpEngine(QQuickView *view)
{
    const ViewConfiguration &config = configuration();
    QQmlEngine *engine = view->engine();
    for (const QString &path : config.importPaths)
        engine->addImportPath(path);
    for (const QString &path : config.pluginPaths)
        engine->addPluginPath(path);
    // Each view creates its own instances, owned by the view; a component that fails still sets
    // its name, to null.
    for (auto it = config.contextComponents.cbegin(); it != config.contextComponents.cend(); ++it) {
        QQmlComponent component(engine, QUrl(it.value()));
        QObject *object = component.create(view->rootContext());
        if (object)
            object->setParent(view);
        view->rootContext()->setContextProperty(it.key(), object);
    }
}

// Both modal kinds are recorded as ApplicationModalDialog and made application-modal; the
// transient parent is the parent only when that is a window, else null.
void markType(QQuickView *view, int type, QObject *parent)
{
    switch (type) {
    case Dialog::ApplicationModalDialog:
    case Dialog::WindowModalDialog:
        view->setProperty(Dialog::kDialogTypeProperty, int(Dialog::ApplicationModalDialog));
        view->setTransientParent(qobject_cast<QWindow *>(parent));
        view->setModality(Qt::ApplicationModal);
        break;
    case Dialog::MainWindow:
        view->setProperty(Dialog::kDialogTypeProperty, int(Dialog::MainWindow));
        break;
    // Other kinds get no type property, so mainWindow() and activateMainWindow() never pick them.
    default:
        break;
    }
}

// The folder itself, or its nearest existing ancestor: a file dialog given a missing folder
// starts elsewhere with the folder's name typed into its name box.
QString existingFolder(const QString &folder)
{
    if (folder.isEmpty() || QFileInfo(folder).isDir())
        return folder;
    // E.g. "/home/u/a/b" with only "/home/u/a" existing gives "/home/u/a"; reaching the root
    // without an existing folder returns the input unchanged.
    QString path = QDir::cleanPath(QDir(folder).absolutePath());
    while (!QFileInfo(path).isDir()) {
        const QString up = QFileInfo(path).absolutePath();
        if (up == path)
            return folder;
        path = up;
    }
    return path;
}

// Room kept above a window whose frame is not known yet (it is only once the window is
// mapped), so its title bar does not end above the screen.
constexpr int kAssumedTitleBarHeight = 40;

// The window's size and minimum bounded by `room`, so a small screen still shows all of it.
void boundSize(QQuickView *view, const QSize &room)
{
    // The minimum is lowered first, since a resize below the old minimum would be held at it.
    view->setMinimumSize(view->minimumSize().boundedTo(room));
    view->resize(view->size().boundedTo(room));
}

// The top-left corner that keeps `rect` inside `area`, its top `topRoom` below the area's.
QPoint keptInside(const QRect &rect, const QRect &area, int topRoom)
{
    // E.g. an area from x 0 to 1919 and a rect 800 wide at 1500: the upper bound 1120 moves it
    // left to 1120.
    const int x = qBound(area.left(), rect.left(), area.right() + 1 - rect.width());
    const int y = qBound(area.top() + topRoom, rect.top(), area.bottom() + 1 - rect.height());
    return {x, y};
}

void placeMainWindow(QQuickView *view, bool savedRectTooSmall)
{
    // Without a primary screen the area is invalid and the window keeps its size and place.
    const QScreen *screen = QGuiApplication::primaryScreen();
    // The panels' area too is out of bounds.
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const QMargins frame = view->frameMargins();
    const int titleBar = frame.isNull() ? kAssumedTitleBarHeight : frame.top();
    // E.g. a 1920x1040 area, 8-pixel side and bottom frames and a 31-pixel title bar leave
    // 1904x1001.
    const QSize room = area.isValid()
        ? QSize(area.width() - frame.left() - frame.right(),
                area.height() - titleBar - frame.bottom())
        : QSize();

    const QRect saved = DialogMemory::mainWindowRect();
    // A usable saved rectangle wins over centring; it is only shrunk and moved as far as needed to
    // fit the area.
    if (saved.isValid() && !savedRectTooSmall) {
        view->setGeometry(saved);
        if (room.isValid()) {
            // A rectangle saved on a larger screen.
            boundSize(view, room);
            view->setPosition(keptInside(view->geometry(), area, 0));
        }
        return;
    }
    if (!area.isValid())
        return;
    boundSize(view, room);
    const QRect own = view->geometry();
    // E.g. an area 0..1919 gives centre x 959, a window 0..799 gives 399: the window moves 560
    // right. Its top keeps titleBar room.
    const QPoint areaCentre((area.left() + area.right()) / 2, (area.top() + area.bottom()) / 2);
    const QPoint ownCentre((own.left() + own.right()) / 2, (own.top() + own.bottom()) / 2);
    const QRect centred(own.topLeft() + areaCentre - ownCentre, own.size());
    view->setPosition(keptInside(centred, area, titleBar));
}

// Returns the root's result as it was when the window hid.
QVariant runUntilHidden(QQuickView *view, const QPointer<QObject> &root)
{
    // Shown before connecting, so the visibleChanged of showing does not end the loop; the next
    // change, hiding, reads the result and quits.
    view->show();
    QVariant result;
    QEventLoop loop;
    QObject::connect(view, &QWindow::visibleChanged, &loop, [&] {
        result = rootProperty(root, "dialogResult");
        loop.quit();
    });
    loop.exec(QEventLoop::DialogExec);
    return result;
}

// The window may have been destroyed while the dialog ran; the QPointer is then null.
void reactivate(const QPointer<QWindow> &window)
{
    if (window)
        window->requestActivate();
}

QString folderOf(const QString &file)
{
    return QFileInfo(file).absoluteDir().canonicalPath();
}

QString captionOr(const QString &caption)
{
    return caption.isEmpty() ? QCoreApplication::applicationName() : caption;
}

// A pixmap property wins over a source path; without either the box keeps its standard icon.
void setIconFromExtra(QMessageBox &box, const QObject *extra)
{
    if (!extra)
        return;
    if (const QVariant pixmap = extra->property("iconPixmap"); pixmap.isValid()) {
        box.setIconPixmap(pixmap.value<QPixmap>());
        return;
    }
    if (const QVariant source = extra->property("iconSource"); source.isValid())
        box.setIconPixmap(QPixmap(source.toString()));
}

} // namespace

// An empty default directory means the user's documents location.
Dialog::Dialog(const QString &defaultDirectory, const QString &settingsSuffix, QObject *parent)
    : QObject(parent)
    , mDefaultDirectory(defaultDirectory.isEmpty()
                            ? Base::FileSystem::location(QStandardPaths::DocumentsLocation)
                            : defaultDirectory)
    , mSettingsSuffix(settingsSuffix)
{
}

Dialog::~Dialog() = default;

void Dialog::setNativeEventFilter(std::unique_ptr<DialogNativeEventFilter> filter)
{
    mNativeEventFilter = std::move(filter);
}

DialogNativeEventFilter *Dialog::nativeEventFilter() const
{
    return mNativeEventFilter.get();
}

void Dialog::addImportPath(const QString &path)
{
    configuration().importPaths << path;
}

void Dialog::addPluginPath(const QString &path)
{
    configuration().pluginPaths << path;
}

void Dialog::setContextProperty(const QString &name, const QVariant &value)
{
    configuration().contextProperties.insert(name, value);
}

void Dialog::addContextComponent(const QString &name, const QString &url)
{
    configuration().contextComponents.insert(name, url);
}

// Accepts and ignores the name.
void Dialog::setPlatformViewName(const QString &) {}

void Dialog::setPlatformGroupName(const QString &) {}

int Dialog::showDialog(const QString &view, int type)
{
    return showDialog(view, QVariant(), type);
}

int Dialog::showDialog(const QString &view, QObject *viewModel, int type, QObject *parent,
                       bool hideView)
{
    return showDialog(view, QVariant::fromValue(viewModel), type, parent, hideView);
}

int Dialog::showDialog(const QString &viewUrl, const QVariant &viewModel, int type,
                       QObject *parent, bool hideView)
{
    auto *view = new QQuickView();
    // Without a parent the focused window, else the modal one, becomes it; both may be null.
    if (!parent)
        parent = QGuiApplication::focusWindow() ? QGuiApplication::focusWindow()
                                                : QGuiApplication::modalWindow();
    // Context, type and view model go in before setSource, since the QML is created during it and
    // reads them then.
    setUpContext(view);
    markType(view, type, parent);
    setUpViewModel(view, viewModel);
    setUpEngine(view);
    view->setSource(QUrl(viewUrl));
    view->setResizeMode(QQuickView::SizeRootObjectToView);

    // Every QML error is joined into one log line.
    if (!view->rootObject()) {
        // Thrown, this would end the process when QML made the call.
        QStringList errors;
        for (const QQmlError &error : view->errors())
            errors << error.toString();
        mLogger.error(QStringLiteral("Failed to load dialog %1: %2")
                          .arg(viewUrl, errors.join(QLatin1String("; "))));
        delete view;
        return kLoadFailed;
    }

    // The returned flag only matters to placeMainWindow, which then ignores the saved rectangle
    // and centres.
    const bool savedRectTooSmall =
        applyDialogWindowProperties(view, DialogMemory::mainWindowRect());
    new DialogCallbacks(view);

    // The root goes with the view's deferred deletion, which a nested loop started from the
    // view may already run; the result seen at hiding then stands.
    const QPointer<QObject> root = view->rootObject();
    QVariant result;
    // Modal types block here until the window hides; other types return at once, a main window
    // placed first, shown unless hideView.
    if (type == ApplicationModalDialog || type == WindowModalDialog) {
        result = runUntilHidden(view, root);
    } else {
        if (type == MainWindow)
            placeMainWindow(view, savedRectTooSmall);
        view->setVisible(!hideView);
    }
    // For non-modal views this reads dialogResult right after showing.
    if (root)
        result = rootProperty(root, "dialogResult");
    // A missing or invalid dialogResult gives 0.
    return result.isValid() ? result.toInt() : 0;
}

QStringList Dialog::showOpenDialog(bool singleSelect, const QString &filters,
                                   const QString &directory, const QString &caption)
{
    // Taken before the chooser opens, to be reactivated afterwards.
    const QPointer<QWindow> focus = QGuiApplication::focusWindow();
    // An empty directory means the folder last used for opening, or the default directory.
    const QString start = existingFolder(directory.isEmpty() ? lastOpenDirectory() : directory);
    DialogChooser &chooser = DialogChooser::current();
    QStringList files;
    if (singleSelect) {
        const QString file = chooser.openFile(captionOr(caption), start, filters);
        if (!file.isEmpty())
            files << file;
    } else {
        files = chooser.openFiles(captionOr(caption), start, filters);
    }
    // Only the first file's folder is remembered; a cancelled dialog stores nothing.
    if (!files.isEmpty())
        DialogMemory::setFolder(Folder::Open, mSettingsSuffix, folderOf(files.first()));
    reactivate(focus);
    return files;
}

QString Dialog::showSaveDialog(const QString &filters, const QString &directory,
                               const QString &caption, const QString &fileName)
{
    const QPointer<QWindow> focus = QGuiApplication::focusWindow();
    // E.g. folder "/home/u/docs" and "a.txt" start at "/home/u/docs/a.txt" with the native
    // separator; an empty file name leaves a trailing separator.
    const QString start = existingFolder(directory.isEmpty() ? lastSaveDirectory() : directory)
                          + QDir::separator() + fileName;
    const QString file = DialogChooser::current().saveFile(captionOr(caption), start, filters);
    if (!file.isEmpty())
        DialogMemory::setFolder(Folder::Save, mSettingsSuffix, folderOf(file));
    reactivate(focus);
    return file;
}

QString Dialog::showDirectoryDialog(const QString &directory, const QString &caption)
{
    const QPointer<QWindow> focus = QGuiApplication::focusWindow();
    const QString start =
        existingFolder(directory.isEmpty() ? lastDirectoryDialogDirectory() : directory);
    const QString folder = DialogChooser::current().directory(captionOr(caption), start);
    if (!folder.isEmpty())
        DialogMemory::setFolder(Folder::Directory, mSettingsSuffix,
                                QDir(folder).canonicalPath());
    reactivate(focus);
    return folder;
}

int Dialog::showMessageDialog(const QString &text, int icon, const QString &caption,
                              const QVariantList &buttons, int defaultIndex, int escapeIndex,
                              const QString &informativeText, const QString &detailedText,
                              QObject *extra)
{
    const QPointer<QWindow> focus = QGuiApplication::focusWindow();
    // No standard buttons and no parent; the fixed-size hint keeps the box from being resized on
    // Windows.
    QMessageBox box(QMessageBox::Icon(icon), captionOr(caption), text, QMessageBox::NoButton,
                    nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.setInformativeText(informativeText);
    box.setDetailedText(detailedText);
    setIconFromExtra(box, extra);

    QList<QAbstractButton *> added;
    // Each entry is a map with "text" and an integer QMessageBox::ButtonRole under "role"; a
    // missing role gives 0, AcceptRole.
    for (const QVariant &entry : buttons) {
        const QVariantMap button = entry.toMap();
        added << box.addButton(button.value(QStringLiteral("text")).toString(),
                               QMessageBox::ButtonRole(button.value(QStringLiteral("role")).toInt()));
    }
    // Indices outside the added buttons are ignored.
    if (defaultIndex >= 0 && defaultIndex < added.size())
        box.setDefaultButton(qobject_cast<QPushButton *>(added.at(defaultIndex)));
    if (escapeIndex >= 0 && escapeIndex < added.size())
        box.setEscapeButton(added.at(escapeIndex));

    Gui::centerWidgetOverActiveWindow(&box, true);
    DialogChooser::current().runMessageBox(box);
    reactivate(focus);
    // The index of the clicked button in `buttons`; -1 when none of them was clicked.
    return added.indexOf(box.clickedButton());
}

void Dialog::activateMainWindow()
{
    const QWindowList windows = QGuiApplication::allWindows();
    for (QWindow *window : windows) {
        // A window without the property reads as 0, hence the validity check. Every main window
        // found is shown and raised.
        if (window->property(kDialogTypeProperty).toInt() == MainWindow
            && window->property(kDialogTypeProperty).isValid()) {
            window->show();
            window->raise();
        }
    }
}

QWindow *Dialog::mainWindow()
{
    const QWindowList windows = QGuiApplication::allWindows();
    for (QWindow *window : windows) {
        const QVariant type = window->property(kDialogTypeProperty);
        // The first main window in allWindows order.
        if (type.isValid() && type.toInt() == MainWindow)
            return window;
    }
    return nullptr;
}

void Dialog::quitApplication()
{
    auto *main = qobject_cast<QQuickView *>(mainWindow());
    QObject *root = main ? main->rootObject() : nullptr;
    // Without a root function dialogCanClose the application quits at once.
    if (!root || root->metaObject()->indexOfMethod("dialogCanClose()") < 0) {
        Base::Application::quit();
        return;
    }
    // The main window is brought forward before its root is asked; quitting follows only when
    // dialogCanClose leaves canClose true, its preset value.
    activateMainWindow();
    QVariant canClose(true);
    callRootFunction(root, "dialogCanClose()", &canClose);
    if (canClose.toBool())
        Base::Application::quit();
}

QString Dialog::lastOpenDirectory() const
{
    // The remembered open folder for this settings suffix, falling back to the default directory.
    return DialogMemory::folder(Folder::Open, mSettingsSuffix, mDefaultDirectory);
}

QString Dialog::lastSaveDirectory() const
{
    return DialogMemory::folder(Folder::Save, mSettingsSuffix, mDefaultDirectory);
}

QString Dialog::lastDirectoryDialogDirectory() const
{
    return DialogMemory::folder(Folder::Directory, mSettingsSuffix, mDefaultDirectory);
}

} // namespace Mvvm::Qml
