/*
 * Watches one window of the dialog service and its QML root. The constructor wires the root's
 * title, full-screen and size notifications and its optional close request to the window, then
 * installs itself as the window's event filter. Window events become calls of the root's dialog
 * functions, dialogCanClose() may refuse a close, and the main window's geometry is saved through
 * DialogMemory. A hidden window is scheduled for deletion, and that deletes this child too.
 */
#include "gui/dialogcallbacks.h"

#include "gui/dialog.h"
#include "gui/dialogmemory.h"
#include "gui/dialogwindowproperties.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QWindowStateChangeEvent>

namespace Mvvm::Qml {

namespace {

// Reads the type stored on the window; a window without the property reads as 0 and so counts as
// not main.
bool isMainWindow(const QWindow *window)
{
    return window->property(Dialog::kDialogTypeProperty).toInt() == Dialog::MainWindow;
}

} // namespace

DialogCallbacks::DialogCallbacks(QQuickView *window)
    : QObject(window)
    , mWindow(window)
    , mRoot(window->rootObject())
{
    // Without a root nothing is wired here, but the event filter below is still installed.
    if (QQuickItem *root = window->rootObject()) {
        connectNotify(root, "dialogTitle", "onTitleChanged()");
        connectNotify(root, "dialogFullScreen", "onViewFullScreenChanged()");
        // The root is a QML type, so its close request is looked up by signature at run time; a
        // root without dialogCloseRequested() cannot close its window itself.
        const int closeSignal = root->metaObject()->indexOfSignal("dialogCloseRequested()");
        if (closeSignal >= 0) {
            const QMetaObject *windowMeta = window->metaObject();
            connect(root, root->metaObject()->method(closeSignal), window,
                    windowMeta->method(windowMeta->indexOfSlot("close()")));
        }
        connect(root, &QQuickItem::widthChanged, this, &DialogCallbacks::onWidthChanged);
        connect(root, &QQuickItem::heightChanged, this, &DialogCallbacks::onHeightChanged);
    }
    window->installEventFilter(this);
}

void DialogCallbacks::connectNotify(QQuickItem *root, const char *property, const char *slot)
{
    const QMetaObject *meta = root->metaObject();
    const int index = meta->indexOfProperty(property);
    // A root that lacks the property, or whose property has no notify signal, gets no connection,
    // so later changes are not followed.
    if (index < 0 || !meta->property(index).hasNotifySignal())
        return;
    const QMetaMethod handler = metaObject()->method(metaObject()->indexOfSlot(slot));
    connect(root, meta->property(index).notifySignal(), this, handler);
}

void DialogCallbacks::onTitleChanged()
{
    if (!mWindow)
        return;
    if (const QVariant title = rootProperty(mRoot, "dialogTitle"); title.isValid())
        mWindow->setTitle(title.toString());
}

void DialogCallbacks::onViewFullScreenChanged()
{
    if (!mWindow)
        return;
    const QVariant fullScreen = rootProperty(mRoot, "dialogFullScreen");
    if (!fullScreen.isValid())
        return;
    if (fullScreen.toBool())
        mWindow->showFullScreen();
    else
        mWindow->showNormal();
}

void DialogCallbacks::onWidthChanged()
{
    followRootSize(true);
}

void DialogCallbacks::onHeightChanged()
{
    followRootSize(false);
}

void DialogCallbacks::followRootSize(bool width)
{
    if (!mWindow)
        return;
    const QObject *root = mRoot;
    // For example, a root that grows to 640 wide makes the window 640 wide at its current height.
    const QVariant extent = rootProperty(root, width ? "width" : "height");
    if (!extent.isValid())
        return;
    QSize size = mWindow->size();
    if (width)
        size.setWidth(extent.toInt());
    else
        size.setHeight(extent.toInt());
    const QVariant resizable = rootProperty(root, "dialogResizable");
    // A window fixed in size must have its limits lifted before it can change size, so it goes
    // through resizeFixedWindow; any other window gets a plain resize.
    if (resizable.isValid() && !resizable.toBool())
        resizeFixedWindow(mWindow, size);
    else
        mWindow->resize(size);
    mWindow->requestUpdate();
}

void DialogCallbacks::onDockIconClicked()
{
    if (!mWindow)
        return;
    const QWindow::Visibility visibility = mWindow->visibility();
    if (visibility == QWindow::Hidden || visibility == QWindow::Minimized)
        mWindow->show();
    mWindow->raise();
}

bool DialogCallbacks::eventFilter(QObject *watched, QEvent *event)
{
    if (!mWindow || watched != mWindow)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        // The platform's close shortcut closes the window as its close button would, and the key
        // press is consumed.
        if (static_cast<QKeyEvent *>(event)->matches(QKeySequence::Close)) {
            mWindow->close();
            event->accept();
            return true;
        }
        return false;
    case QEvent::Show:
        callRootFunction(mRoot, "dialogShowed()");
        return false;
    case QEvent::Close:
        return closeRequested(event);
    case QEvent::Hide:
        hidden();
        return false;
    case QEvent::WindowStateChange:
        stateChanged(event);
        return false;
    default:
        return false;
    }
}

bool DialogCallbacks::closeRequested(QEvent *event)
{
    QObject *root = mRoot;
    // The root is asked only when closing the last window quits the application or no window has
    // focus. A dialogCanClose() without a QVariant result leaves canClose true, so the close goes
    // on.
    if (root
        && (QGuiApplication::quitOnLastWindowClosed() || !QGuiApplication::focusWindow())) {
        QVariant canClose(true);
        if (callRootFunction(root, "dialogCanClose()", &canClose) && !canClose.toBool()) {
            event->ignore();
            return true;
        }
    }
    if (isMainWindow(mWindow)) {
        // A fixed-size main window keeps the rectangle remembered before.
        const QVariant resizable = rootProperty(root, "dialogResizable");
        if (!resizable.isValid() || resizable.toBool())
            DialogMemory::setMainWindowRect(mWindow->geometry());
    }
    return false;
}

void DialogCallbacks::hidden()
{
    callRootFunction(mRoot, "dialogClosed()");
    // With quit-on-last-window off, a hidden main window stays alive rather than being deleted;
    // deleting the window also deletes this filter, its child.
    if (isMainWindow(mWindow) && !QGuiApplication::quitOnLastWindowClosed())
        return;
    mWindow->deleteLater();
}

void DialogCallbacks::stateChanged(QEvent *event)
{
    QObject *root = mRoot;
    const Qt::WindowStates previous = static_cast<QWindowStateChangeEvent *>(event)->oldState();
    const Qt::WindowStates current = mWindow->windowStates();
    // Minimized takes precedence over maximized; dialogRestored() is called only when the window
    // leaves one of those two states.
    if (current & Qt::WindowMinimized)
        callRootFunction(root, "dialogMinimized()");
    else if (current & Qt::WindowMaximized)
        callRootFunction(root, "dialogMaximized()");
    else if (previous & (Qt::WindowMinimized | Qt::WindowMaximized))
        callRootFunction(root, "dialogRestored()");
}

} // namespace Mvvm::Qml
