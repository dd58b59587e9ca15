#pragma once

#include <QObject>
#include <QSize>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QColor;
class QQuickItem;
class QQuickView;
class QQuickWindow;

namespace Feedback {
struct Ad;
}
namespace Gui {
class Translator;
}
namespace Mvvm::Qml {
class Dialog;
}
namespace Notification::ViewModel {
class UserNotificationCenter;
}

namespace ViewTest {

// The application's QML set-up (with the views' bundle), a silent notification centre and a
// translator. Call once, after the QApplication exists.
void setUpQml();

// The notification centre and translator made by setUpQml.
[[nodiscard]] Notification::ViewModel::UserNotificationCenter *notificationCenter();
[[nodiscard]] Gui::Translator *translator();
// Moves the centre's clock past the close delay and fires its timers: every card not pinned
// starts to close, as when its time on screen ends.
void endCardTimers();

// Collects the URLs the application hands to the desktop for the given scheme.
class UrlCapture : public QObject
{
    Q_OBJECT
public:
    explicit UrlCapture(const QString &scheme);
    ~UrlCapture() override;
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url);

private:
    QString mScheme;
};

// The first shown main window of the dialog service, or null.
[[nodiscard]] QQuickView *mainWindow();

// Shows "qrc:/qml/Main.qml" as the main window through `dialog` with `viewModel` and waits
// until it is exposed; null when it did not show.
[[nodiscard]] QQuickView *showMainWindow(Mvvm::Qml::Dialog &dialog, QObject *viewModel);

// The visible item with this object name, searched through the window's whole item tree
// (popups included); null when none.
[[nodiscard]] QQuickItem *findItem(QQuickWindow *window, const QString &objectName);
[[nodiscard]] QList<QQuickItem *> findItems(QQuickWindow *window, const QString &objectName);

// Waits until the item, or the card or banner it lies in, no longer holds back input for
// the first moment of having come by itself (Gui::ArrivalGuard).
void waitUntilItTakesInput(QQuickItem *item);

// A left click in the middle of the item, once it takes input.
void click(QQuickItem *item, Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Scrolls the flickable that holds the item until the item shows, as the wheel would.
void scrollIntoView(QQuickItem *item);

// The open message dialog's title, text and button texts; empty when none is open.
struct Question
{
    QString title;
    QString text;
    QStringList buttons;
};
[[nodiscard]] Question openQuestion(QQuickWindow *window);
// Clicks the open question's button with this text; false when there is none.
bool answer(QQuickWindow *window, const QString &button);

// Hands the first modal dialog window that shows to `inspect`, from a timer that runs inside
// the dialog's own event loop (the code that opened it waits there until it closes), so
// `inspect` must close it. Watches from construction until it has run once.
class ModalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit ModalWatcher(std::function<void(QQuickView *)> inspect);
    [[nodiscard]] bool ran() const { return mRan; }

private:
    void look();

    std::function<void(QQuickView *)> mInspect;
    bool mRan = false;
};

// What the advertisement service hands the window for its "spring" ad: a banner picture of
// one colour.
[[nodiscard]] Feedback::Ad springAd(const QSize &picture, const QColor &colour);

// Makes a copy of `source` named `name` in `folder` and returns its path.
[[nodiscard]] QString copyClip(const QString &source, const QString &folder, const QString &name);

// Runs ffprobe on a file: "codec channels duration" of its first audio stream, or "" on failure.
struct Probe
{
    QString codec;
    double duration = 0;
};
[[nodiscard]] Probe probeAudio(const QString &path);

} // namespace ViewTest
