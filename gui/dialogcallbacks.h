#pragma once

#include <QObject>
#include <QPointer>

class QQuickItem;
class QQuickView;
class QWindow;

namespace Mvvm::Qml {

// Follows one window of the dialog service: keeps the window in step with its root's
// title, full-screen state and size, and turns the window's events into calls of the root's
// "dialog..." functions. A child of its window and installed as its event filter; every slot
// and the filter do nothing once the window is gone. GUI thread only.
class DialogCallbacks : public QObject
{
    Q_OBJECT
public:
    explicit DialogCallbacks(QQuickView *window);

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void reloadDialogRequested(QQuickView *dialog);

protected slots:
    void onTitleChanged();
    void onViewFullScreenChanged();
    void onWidthChanged();
    void onHeightChanged();
    void onDockIconClicked();

private:
    void connectNotify(QQuickItem *root, const char *property, const char *slot);
    // Consumes the event when the root refuses to close.
    bool closeRequested(QEvent *event);
    void hidden();
    void stateChanged(QEvent *event);
    void followRootSize(bool width);

    // Held as a plain window: a view being destroyed still sends its hide event through this
    // filter, after its own destructor ran and its root is gone.
    QPointer<QWindow> mWindow;
    QPointer<QQuickItem> mRoot;
};

} // namespace Mvvm::Qml
