/*
 * Implements the root-object protocol. rootProperty and callRootFunction reach optional members of
 * the QML root, and applyDialogWindowProperties turns the root's dialog properties into the
 * window's title, icon, limits, flags and state. resizeFixedWindow changes the size of a window
 * whose minimum and maximum are pinned.
 */
#include "gui/dialogwindowproperties.h"

#include <QIcon>
#include <QMetaMethod>
#include <QQuickItem>
#include <QQuickView>

namespace Mvvm::Qml {

namespace {

// The largest window extent Qt accepts.
constexpr int kUnlimited = (1 << 24) - 1;

// CustomizeWindowHint makes the window show only the listed decorations, and the root's button
// properties can then switch each one off.
const Qt::WindowFlags kStandardHints = Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                                       | Qt::WindowMinimizeButtonHint
                                       | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint
                                       | Qt::WindowFullscreenButtonHint | Qt::CustomizeWindowHint;

void setHint(Qt::WindowFlags &flags, Qt::WindowType hint, const QVariant &on)
{
    // An absent property leaves the flag as it was.
    if (on.isValid())
        flags.setFlag(hint, on.toBool());
}

} // namespace

QVariant rootProperty(const QObject *root, const char *name)
{
    return root ? root->property(name) : QVariant();
}

bool callRootFunction(QObject *root, const char *signature, QVariant *result)
{
    if (!root)
        return false;
    const QMetaObject *meta = root->metaObject();
    const int index = meta->indexOfMethod(signature);
    if (index < 0)
        return false;
    const QMetaMethod method = meta->method(index);
    // Seeded from *result, so a function that returns nothing, or does not return a QVariant,
    // leaves the caller's value unchanged.
    QVariant returned = result ? *result : QVariant();
    if (method.returnType() == QMetaType::QVariant)
        method.invoke(root, Qt::DirectConnection, Q_RETURN_ARG(QVariant, returned));
    else
        method.invoke(root, Qt::DirectConnection);
    if (result)
        *result = returned;
    return true;
}

void resizeFixedWindow(QWindow *window, const QSize &size)
{
    // Pinned limits would clamp the new size: a window fixed at 400x300 cannot grow to 500x300
    // until its maximum is lifted.
    window->setMinimumSize(QSize(-1, -1));
    window->setMaximumSize(QSize(kUnlimited, kUnlimited));
    window->resize(size);
    // Pins both limits to the size the window actually took after the resize.
    window->setMinimumSize(window->size());
    window->setMaximumSize(window->size());
}

bool applyDialogWindowProperties(QQuickView *view, const QRect &savedRect)
{
    QObject *root = view->rootObject();

    if (const QVariant title = rootProperty(root, "dialogTitle"); title.isValid())
        view->setTitle(title.toString());
    if (const QVariant icon = rootProperty(root, "dialogIcon"); icon.isValid())
        view->setIcon(QIcon(icon.toString().replace(QLatin1String("qrc:/"), QLatin1String(":/"))));
    if (const QVariant path = rootProperty(root, "dialogFilePath"); path.isValid())
        view->setFilePath(path.toString());

    bool tooSmall = false;
    if (const QVariant minWidth = rootProperty(root, "dialogMinWidth"); minWidth.isValid()) {
        view->setMinimumWidth(minWidth.toInt());
        // A null saved rectangle never counts. For example, a minimum width of 800 against a saved
        // 640x480 makes tooSmall true, and then the height is not compared.
        tooSmall = !savedRect.isNull() && minWidth.toInt() > savedRect.width();
    }
    if (const QVariant minHeight = rootProperty(root, "dialogMinHeight"); minHeight.isValid()) {
        view->setMinimumHeight(minHeight.toInt());
        if (!tooSmall && !savedRect.isNull())
            tooSmall = minHeight.toInt() > savedRect.height();
    }
    if (const QVariant maxWidth = rootProperty(root, "dialogMaxWidth"); maxWidth.isValid())
        view->setMaximumWidth(maxWidth.toInt());
    if (const QVariant maxHeight = rootProperty(root, "dialogMaxHeight"); maxHeight.isValid())
        view->setMaximumHeight(maxHeight.toInt());

    Qt::WindowStates state = view->windowStates();
    const Qt::WindowFlags original = view->flags();
    Qt::WindowFlags flags = original | kStandardHints;
    if (rootProperty(root, "dialogWindowFlags").toString().contains(QLatin1String("Qt::Tool")))
        flags = original | kStandardHints | Qt::Tool;

    if (const QVariant resizable = rootProperty(root, "dialogResizable");
        resizable.isValid() && !resizable.toBool()) {
        // A fixed-size window loses its full-screen button unless dialogFullScreenButton turns it
        // back on below, and it is pinned at its current size.
        flags.setFlag(Qt::WindowFullscreenButtonHint, false);
        flags |= Qt::MSWindowsFixedSizeDialogHint;
        resizeFixedWindow(view, view->size());
    }

    setHint(flags, Qt::WindowMinimizeButtonHint, rootProperty(root, "dialogMinimizeButton"));
    setHint(flags, Qt::WindowMaximizeButtonHint, rootProperty(root, "dialogMaximizeButton"));
    setHint(flags, Qt::WindowCloseButtonHint, rootProperty(root, "dialogCloseButton"));
    setHint(flags, Qt::WindowFullscreenButtonHint, rootProperty(root, "dialogFullScreenButton"));
    // Full screen replaces whatever state the view had before.
    if (rootProperty(root, "dialogFullScreen").toBool())
        state = Qt::WindowFullScreen;

    flags.setFlag(Qt::WindowContextHelpButtonHint, false);
    view->setFlags(flags);
    view->setWindowStates(state);
    return tooSmall;
}

} // namespace Mvvm::Qml
