/*
 * Supplies the shared helpers of the QML view tests: a one-time set-up that installs a
 * notification centre driven by a manual clock and a silent alert player, lookups of shown windows
 * and of visible items by object name, simulated clicks and scrolling, reading and answering the
 * open message dialog, and small fixtures for ads, copied clips and audio probing. The centre and
 * its clock live in function-local statics, so setUpQml must run before notificationCenter or
 * endCardTimers. Item searches walk a window's item tree depth first from its content item, so
 * findItem returns the first visible match in that order. ModalWatcher polls on a timer because a
 * modal dialog keeps its opener inside the dialog's own event loop.
 */
#include "viewtestsupport.h"

#include "application/app/qmlsetup.h"
#include "feedback/advertisement.h"
#include "base/clock.h"
#include "gui/arrivalguard.h"
#include "gui/dialog.h"
#include "gui/notification/alertplayer.h"
#include "gui/notification/usernotificationcenter.h"
#include "gui/translator.h"

#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QTimer>

namespace ViewTest {

namespace {

// An alert player that ignores every sound request, so notifications shown in tests make no noise.
class SilentPlayer : public Notification::AlertPlayer
{
public:
    void play(const QString &) override {}
};

// Holds the centre made by setUpQml for the rest of the process; null until setUpQml runs.
QSharedPointer<Notification::ViewModel::UserNotificationCenter> &centre()
{
    static QSharedPointer<Notification::ViewModel::UserNotificationCenter> held;
    return held;
}

// The clock the centre was created with, kept here so endCardTimers can move the centre's time
// forward by hand.
std::shared_ptr<Base::ManualClock> &centreClock()
{
    static std::shared_ptr<Base::ManualClock> held;
    return held;
}

// Appends each visible item whose object name equals name, parents before children, so the found
// order follows the tree; an item that is not visible is left out, but the walk still descends
// into it.
void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
{
    // A null start, such as a window without a content item, yields nothing.
    if (!item)
        return;
    if (item->objectName() == name && item->isVisible())
        found << item;
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        collect(child, name, found);
}

} // namespace

// Order matters: the product's QML set-up comes first, and the clock must exist before create
// takes it. Calling again replaces the held clock and centre.
void setUpQml()
{
    QuillSonvex::initProductQml();
    centreClock() = std::make_shared<Base::ManualClock>();
    centre() = Notification::ViewModel::UserNotificationCenter::create(
        centreClock(), std::make_shared<SilentPlayer>());
    Gui::Translator::create(QStringLiteral("quillsonvex"), QString());
}

Notification::ViewModel::UserNotificationCenter *notificationCenter()
{
    // Null before setUpQml; the held QSharedPointer keeps ownership.
    return centre().data();
}

void endCardTimers()
{
    // Moves time forward by exactly the close delay and then fires what is due; both statics are
    // dereferenced, so setUpQml must have run.
    centreClock()->advance(Notification::ViewModel::UserNotificationCenter::closeDelayMs);
    centre()->fireDueTimers();
}

Gui::Translator *translator()
{
    return Gui::Translator::instance();
}

UrlCapture::UrlCapture(const QString &scheme)
    : mScheme(scheme)
{
    // Every QDesktopServices::openUrl with this scheme now calls the slot named "open" on this
    // object instead of reaching the desktop, so open must stay a slot.
    QDesktopServices::setUrlHandler(scheme, this, "open");
}

UrlCapture::~UrlCapture()
{
    // Gives the scheme back to the default desktop handling once the capture goes away.
    QDesktopServices::unsetUrlHandler(mScheme);
}

void UrlCapture::open(const QUrl &url)
{
    urls << url;
}

// Returns the first visible window that the dialog service tagged as its main window. Windows
// without the tag give an invalid variant and are skipped, and a tagged window that is not a
// QQuickView gives null.
QQuickView *mainWindow()
{
    const QWindowList windows = QGuiApplication::allWindows();
    for (QWindow *window : windows) {
        const QVariant type = window->property(Mvvm::Qml::Dialog::kDialogTypeProperty);
        if (type.isValid() && type.toInt() == Mvvm::Qml::Dialog::MainWindow && window->isVisible())
            return qobject_cast<QQuickView *>(window);
    }
    return nullptr;
}

QQuickView *showMainWindow(Mvvm::Qml::Dialog &dialog, QObject *viewModel)
{
    dialog.showDialog(QStringLiteral("qrc:/qml/Main.qml"), viewModel,
                      Mvvm::Qml::Dialog::MainWindow);
    QQuickView *view = mainWindow();
    // Null both when no main window appeared and when it was not exposed within QTest's default
    // wait.
    return view && QTest::qWaitForWindowExposed(view) ? view : nullptr;
}

ModalWatcher::ModalWatcher(std::function<void(QQuickView *)> inspect)
    : mInspect(std::move(inspect))
{
    // Parented to the watcher, so it is destroyed with it; look finds it again through findChild.
    auto *timer = new QTimer(this);
    // Polls every 50 ms; the timer also fires inside the modal dialog's nested event loop.
    timer->setInterval(50);
    connect(timer, &QTimer::timeout, this, &ModalWatcher::look);
    timer->start();
}

void ModalWatcher::look()
{
    // Ignores a timeout that is delivered after the dialog was handed over.
    if (mRan)
        return;
    const QWindowList windows = QGuiApplication::allWindows();
    for (QWindow *window : windows) {
        const QVariant type = window->property(Mvvm::Qml::Dialog::kDialogTypeProperty);
        auto *view = qobject_cast<QQuickView *>(window);
        // A root object means the dialog's QML has loaded, so inspect can search its items.
        if (view && type.isValid() && type.toInt() == Mvvm::Qml::Dialog::ApplicationModalDialog
            && view->isExposed() && view->rootObject()) {
            // The flag is set and the timer stopped before inspect runs, so a timeout delivered
            // while inspect processes events does not hand over the dialog a second time.
            mRan = true;
            findChild<QTimer *>()->stop();
            mInspect(view);
            return;
        }
    }
}

QList<QQuickItem *> findItems(QQuickWindow *window, const QString &objectName)
{
    QList<QQuickItem *> found;
    if (window)
        collect(window->contentItem(), objectName, found);
    return found;
}

QQuickItem *findItem(QQuickWindow *window, const QString &objectName)
{
    const QList<QQuickItem *> found = findItems(window, objectName);
    return found.isEmpty() ? nullptr : found.first();
}

void waitUntilItTakesInput(QQuickItem *item)
{
    // On failure QVERIFY marks the test failed and returns from here, so a null item skips the
    // wait.
    QVERIFY(item);
    // Far past a loaded machine's moment, which begins with a first frame the guard waits 3 s
    // for at most.
    QTRY_VERIFY_WITH_TIMEOUT(!Gui::ArrivalGuard::isHeld(item), 30000);
}

void click(QQuickItem *item, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    // As a user can: once what came by itself takes input.
    waitUntilItTakesInput(item);
    // The centre is taken in scene coordinates because mouseClick takes window positions. For
    // example, an 80×20 item at scene (100,40) is clicked at (140,50).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), button, modifiers, centre.toPoint());
}

void scrollIntoView(QQuickItem *item)
{
    // Climbs the parents to the first one that inherits QQuickFlickable; an item outside any
    // flickable leaves every view as it is.
    QQuickItem *flickable = item ? item->parentItem() : nullptr;
    while (flickable && !flickable->inherits("QQuickFlickable"))
        flickable = flickable->parentItem();
    if (!flickable)
        return;
    auto *content = flickable->property("contentItem").value<QQuickItem *>();
    // The item's top in content coordinates, which is the contentY that puts the item at the top
    // edge.
    const qreal top = item->mapToItem(content, QPointF(0, 0)).y();
    // The largest contentY that does not scroll past the end. It is negative when the content is
    // shorter than the view, hence the qMax with 0.
    const qreal last = flickable->property("contentHeight").toReal() - flickable->height();
    // Example: with top 500, contentHeight 1000 and height 300, last is 700 and contentY becomes
    // 492, leaving 8 px above the item; a top of 900 is clamped to 700.
    flickable->setProperty("contentY", qBound(qreal(0), top - 8, qMax(qreal(0), last)));
}

Question openQuestion(QQuickWindow *window)
{
    Question question;
    QQuickItem *title = findItem(window, QStringLiteral("dialogTitle"));
    // Without a title item there is no dialog, and every field stays empty.
    if (!title)
        return question;
    question.title = title->property("text").toString();
    if (QQuickItem *text = findItem(window, QStringLiteral("dialogText")))
        question.text = text->property("text").toString();
    // Each dialog button is a loader whose loaded item is the button; a loader with nothing loaded
    // yet is skipped.
    for (QQuickItem *loader : findItems(window, QStringLiteral("dialogButton"))) {
        if (auto *button = loader->property("item").value<QQuickItem *>())
            question.buttons << button->property("text").toString();
    }
    return question;
}

bool answer(QQuickWindow *window, const QString &text)
{
    for (QQuickItem *loader : findItems(window, QStringLiteral("dialogButton"))) {
        auto *button = loader->property("item").value<QQuickItem *>();
        if (button && button->property("text").toString() == text) {
            // Emits the button's clicked signal directly instead of sending a mouse event, so
            // neither the arrival guard nor the button's position plays any part. Only the first
            // button with matching text is pressed.
            QMetaObject::invokeMethod(button, "clicked");
            return true;
        }
    }
    return false;
}

Feedback::Ad springAd(const QSize &picture, const QColor &colour)
{
    Feedback::Ad ad;
    ad.valid = true;
    ad.id = QStringLiteral("spring");
    ad.url = QStringLiteral("https://ads.quillsoft.example/spring");
    ad.text = QStringLiteral("Spring offer");
    QPixmap banner(picture);
    banner.fill(colour);
    ad.banner = banner;
    return ad;
}

QString copyClip(const QString &source, const QString &folder, const QString &name)
{
    const QString path = folder + QLatin1Char('/') + name;
    // Removes an earlier copy first, because QFile::copy does not overwrite an existing file.
    QFile::remove(path);
    if (!QFile::copy(source, path))
        return QString();
    return path;
}

Probe probeAudio(const QString &path)
{
    QProcess ffprobe;
    // Asks ffprobe for JSON holding only the first audio stream's codec name and the container's
    // duration, with errors alone on stderr.
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                   QStringLiteral("a:0"), QStringLiteral("-show_entries"),
                   QStringLiteral("stream=codec_name:format=duration"), QStringLiteral("-of"),
                   QStringLiteral("json"), path});
    // A failure to start, a wait of more than 30 s or a non-zero exit gives a default Probe: empty
    // codec, zero duration.
    if (!ffprobe.waitForFinished(30000) || ffprobe.exitCode() != 0)
        return {};
    const QJsonObject root = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    Probe probe;
    const QJsonArray streams = root.value(QStringLiteral("streams")).toArray();
    if (!streams.isEmpty())
        probe.codec = streams.first().toObject().value(QStringLiteral("codec_name")).toString();
    probe.duration = root.value(QStringLiteral("format"))
                         .toObject()
                         .value(QStringLiteral("duration"))
                         .toString()
                         .toDouble();
    return probe;
}

} // namespace ViewTest
