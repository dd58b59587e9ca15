#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

namespace SoftwareUpdate {

// A top-level window that comes by itself (the offer, a notice, the ready-to-install question)
// belongs to the main window and takes no keyboard from the window the user is working in: it
// is shown above the main window without being activated, and where the platform activates
// every window it shows, the keyboard goes back at once to the window that had it. Once it is
// on the screen, only the user gives it the keyboard, by a click in it or a switch to it (the
// window system activates it while the window that had the keyboard is still open). When the
// window manager hands it the keyboard because the window that had it closed (a file dialog,
// About), the keyboard goes on to the open modal window, else to the main window. Lives as a
// child of the window. GUI thread only.
class UnaskedWindow : public QObject
{
public:
    // Shows `window`, a top-level widget not shown yet.
    static void show(QWidget *window);
    // `window`, shown already, has come anew by itself (its content changed): from now on it
    // takes the keyboard only from the user, as a window shown by `show`.
    static void cameAnew(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit UnaskedWindow(QWidget *window);
    void watch(QWindow *window);
    void focusWindowChanged(QWindow *focus);
    [[nodiscard]] QWindow *keyboardHome() const;

    QPointer<QWindow> mWindow;
    // The window that had the keyboard when this one came.
    const QPointer<QWindow> mPrevious;
    // The last other window of the application that had the keyboard; whether there was one.
    QPointer<QWindow> mLastFocus;
    bool mHadFocus = false;
    bool mExposed = false;
};

} // namespace SoftwareUpdate
