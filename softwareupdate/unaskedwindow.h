#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

namespace SoftwareUpdate {

// A top-level window that comes by itself (the offer, a notice) takes no keyboard from the
// window the user is working in: it is shown without being activated, and where the platform
// activates every window it shows, the keyboard goes back at once to the window that had it.
// Once it is on the screen, the user turns to it by a click in it or a switch to it (the
// window system activates it); from then on it is an ordinary window. Lives as a child of the
// window. GUI thread only.
class UnaskedWindow : public QObject
{
public:
    // Shows `window`, a top-level widget not shown yet.
    static void show(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit UnaskedWindow(QWidget *window);

    QPointer<QWindow> mWindow;
    // The window that had the keyboard when this one came.
    const QPointer<QWindow> mPrevious;
    bool mExposed = false;
};

} // namespace SoftwareUpdate
