/*
 * afterFirstFrame is carried out by a heap object that filters every application event. Each
 * exposed main Quick window has its frameSwapped connected, and a paint of the agreement widget
 * counts at once. The first of these calls shown, which removes the filter, cuts the window
 * connections, schedules the callback after the delay and deletes the watch. mDone stops a later
 * swap or paint from running it again.
 */
#include "application/app/firstframe.h"

#include "application/app/agreementview.h"
#include "base/log.h"
#include "gui/dialog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>

namespace AppUtils {

namespace {

// The application's event filter until the first frame, then gone; the application deletes one
// that saw none.
class FirstFrameWatch : public QObject
{
public:
    // The watch is parented to the application, so one that never sees a frame is deleted along
    // with it.
    FirstFrameWatch(int delayMs, std::function<void()> then)
        : QObject(QCoreApplication::instance())
        , mDelayMs(delayMs)
        , mThen(std::move(then))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose) {
            // Expose arrives again whenever a window is re-shown. Qt::UniqueConnection makes
            // connect return false for a connection that already exists, so each window enters
            // mWindows once.
            auto *window = qobject_cast<QQuickWindow *>(watched);
            // Emitted on the render thread with the threaded loop: queued to this one.
            if (window && isMainWindow(*window)
                && connect(window, &QQuickWindow::frameSwapped, this,
                           &FirstFrameWatch::mainWindowSwapped, Qt::UniqueConnection))
                mWindows << window;
        } else if (event->type() == QEvent::Paint
                   && qobject_cast<Agreement::AgreementView *>(watched)) {
            // A widget is flushed to the screen as soon as its paint returns.
            shown(QStringLiteral("The agreement"));
        }
        // Returning false lets every event reach its target unchanged.
        return false;
    }

private:
    static bool isMainWindow(const QQuickWindow &window)
    {
        const QVariant type = window.property(Mvvm::Qml::Dialog::kDialogTypeProperty);
        return type.isValid() && type.toInt() == Mvvm::Qml::Dialog::MainWindow;
    }

    void mainWindowSwapped() { shown(QStringLiteral("The main window")); }

    void shown(const QString &what)
    {
        if (mDone)
            return;
        mDone = true;
        QCoreApplication::instance()->removeEventFilter(this);
        // QPointer is null for windows destroyed since, and those are skipped.
        for (const QPointer<QQuickWindow> &window : qAsConst(mWindows)) {
            if (window)
                disconnect(window, nullptr, this, nullptr);
        }
        Base::Log::info(QStringLiteral("%1 has shown its first frame").arg(what));
        // mThen is moved into the timer, which is why mDone must stop any second call.
        QTimer::singleShot(mDelayMs, QCoreApplication::instance(), std::move(mThen));
        deleteLater();
    }

    const int mDelayMs;
    std::function<void()> mThen;
    bool mDone = false;
    QList<QPointer<QQuickWindow>> mWindows;
};

} // namespace

void afterFirstFrame(int delayMs, std::function<void()> then)
{
    new FirstFrameWatch(delayMs, std::move(then));
}

} // namespace AppUtils
