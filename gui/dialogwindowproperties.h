#pragma once

#include <QRect>
#include <QVariant>

class QObject;
class QQuickView;
class QWindow;

namespace Mvvm::Qml {

// The root-object protocol of views opened by the dialog service: optional root properties
// named "dialog..." shape the window, optional root functions hear its events. A name the
// root lacks has no effect.

// The root's property `name`; invalid when the root has none.
[[nodiscard]] QVariant rootProperty(const QObject *root, const char *name);

// Calls the root function `signature` ("dialogShowed()") with no arguments on this thread.
// Returns false when the root has no such function; `result`, when given, receives its
// return value and is left alone otherwise.
bool callRootFunction(QObject *root, const char *signature, QVariant *result = nullptr);

// Applies title, icon, file path, size limits, flags, resizability, buttons and full-screen
// state from the root of `view` to the window. Returns whether `savedRect` is too small for
// the root's minimum size (never for a null rectangle).
bool applyDialogWindowProperties(QQuickView *view, const QRect &savedRect);

// Lifts the size limits, sets the size, then fixes the window at it again.
void resizeFixedWindow(QWindow *window, const QSize &size);

} // namespace Mvvm::Qml
