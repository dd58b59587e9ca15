// Grabs the main window in its typical looks under a real X server with OpenGL, so the shader
// effects draw, and writes them as PNG files for a person to look at: screenshots <folder>.
#include "dialogtesting.h"
#include "viewtestsupport.h"
#include "windowviewmodel.h"

#include "application/adreceiver.h"
#include "application/mediaitem.h"
#include "application/settings.h"
#include "base/notifylist.h"
#include "gui/dialog.h"
#include "gui/notification/usernotificationcenter.h"

#include <QApplication>
#include <QDir>
#include <QQuickItem>
#include <QQuickView>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using ViewModel::MediaItem;

// Qt Test runs these private slots in the order declared, on one window opened in initTestCase:
// each picture builds on the rows, cards and dialogs the earlier slots left behind.
class ScreenshotTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void emptyWindow();
    void rowsInEachState();
    void preferences();
    void question();
    void about();

private:
    void save(const QString &name, int settleMs = 600);
    [[nodiscard]] QList<QSharedPointer<MediaItem>> items() const;
    [[nodiscard]] bool anyIn(MediaItem::State state) const;

    // Installed as the dialog chooser for the whole run, which is why the pointer is shared.
    std::shared_ptr<DialogTesting::AnsweringChooser> mChooser;
    // Holds the output folder "out", so conversions write only inside this folder, which goes with
    // the test object.
    QTemporaryDir mDir;
    std::unique_ptr<ViewTest::WindowViewModel> mMain;
    // A QPointer, so cleanupTestCase can delete it even when the view has already gone.
    QPointer<QQuickView> mView;
    Mvvm::Qml::Dialog mDialog;
};

namespace {

// Set by main from the first argument before qExec runs any slot.
QString gOutputFolder;
const QString kMedia = QStringLiteral(SONVEX_TEST_DATA_DIR "/application/");

} // namespace

void ScreenshotTest::initTestCase()
{
    // Stops at once under any other platform plugin: the pictures are only worth keeping when a
    // real X server draws them.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ViewTest::setUpQml();
    mChooser = std::make_shared<DialogTesting::AnsweringChooser>();
    Mvvm::Qml::DialogChooser::install(mChooser);
    // Clears what earlier runs stored under the names set in main, so the window opens with
    // default preferences.
    QSettings().clear();
    mMain = std::make_unique<ViewTest::WindowViewModel>();
    mMain->settingsViewModel()->setPath(mDir.filePath(QStringLiteral("out")));
    mDialog.showDialog(QStringLiteral("qrc:/qml/Main.qml"), mMain.get(),
                       Mvvm::Qml::Dialog::MainWindow);
    mView = ViewTest::mainWindow();
    QVERIFY(mView);
    // A fixed size, so every picture of one run has the same size.
    mView->resize(900, 750);
    QVERIFY(QTest::qWaitForWindowExposed(mView));
}

void ScreenshotTest::cleanupTestCase()
{
    // The view goes before the view model it was shown with.
    delete mView.data();
    mMain.reset();
}

void ScreenshotTest::save(const QString &name, int settleMs)
{
    // Animations (popups, fades) settle first.
    QTest::qWait(settleMs);
    const QImage picture = mView->grabWindow();
    QVERIFY(!picture.isNull());
    // grabWindow works in device pixels: 900x750 at a ratio of 2 gives 1800x1500.
    QCOMPARE(picture.size(), mView->size() * mView->devicePixelRatio());
    // Something was drawn: a blank or single-colour frame means the scene did not render.
    QSet<QRgb> colours;
    // Samples every seventh pixel each way: 129 columns by 108 rows at 900x750, 13932 samples.
    for (int y = 0; y < picture.height(); y += 7)
        for (int x = 0; x < picture.width(); x += 7)
            colours.insert(picture.pixel(x, y));
    // More than 8 distinct colours counts as a drawn scene; the picture's name is printed on
    // failure.
    QVERIFY2(colours.size() > 8, qPrintable(name));
    QVERIFY(picture.save(gOutputFolder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

QList<QSharedPointer<MediaItem>> ScreenshotTest::items() const
{
    QList<QSharedPointer<MediaItem>> result;
    // In the list's order, newest first; objectCast yields null for an object that is not a
    // MediaItem.
    for (const auto &object : *mMain->mediaList())
        result << object.objectCast<MediaItem>();
    return result;
}

bool ScreenshotTest::anyIn(MediaItem::State state) const
{
    const auto list = items();
    return std::any_of(list.cbegin(), list.cend(),
                       [state](const auto &item) { return item->state() == state; });
}

void ScreenshotTest::emptyWindow()
{
    save(QStringLiteral("empty-window"));
}

void ScreenshotTest::rowsInEachState()
{
    // Done, failed, paused and converting rows, newest first.
    mMain->addItem(kMedia + QStringLiteral("h264_aac_2s.mp4"), true);
    // Each state gets 30 s, as a conversion takes seconds on a loaded machine.
    QTRY_VERIFY_WITH_TIMEOUT(anyIn(MediaItem::DoneState), 30000);
    mMain->addItem(kMedia + QStringLiteral("broken.mp4"), true);
    QTRY_VERIFY_WITH_TIMEOUT(anyIn(MediaItem::ErrorState), 30000);
    mMain->addItem(kMedia + QStringLiteral("h264_aac_60s.mp4"), true);
    // Paused the moment its conversion starts: a fast machine converts the clip in less time
    // than polling for the converting state takes.
    const QSharedPointer<MediaItem> paused = items().first();
    // The item is the context, so the connection ends with the item.
    const auto pauseOnStart =
        connect(paused.data(), &MediaItem::stateChanged, paused.data(), [item = paused.data()] {
            if (item->state() == MediaItem::ConvertState)
                item->pauseConverter();
        });
    QTRY_VERIFY_WITH_TIMEOUT(anyIn(MediaItem::PauseState), 30000);
    // Disconnected so only that first start is paused; the row is left paused for the picture.
    disconnect(pauseOnStart);
    // A second copy of the long clip stays converting while the picture is taken.
    mMain->addItem(kMedia + QStringLiteral("h264_aac_60s.mp4"), true);
    QTRY_VERIFY_WITH_TIMEOUT(anyIn(MediaItem::ConvertState), 30000);

    Notification::ViewModel::UserNotificationInfo info;
    info.type = Notification::NotificationType::Done;
    info.title = QStringLiteral("h264_aac_2s");
    info.description = QStringLiteral("The conversion is done.");
    info.pin = true;
    // Pinned under the id "card", by which it is closed again once the picture is saved.
    ViewTest::notificationCenter()->showNotification(std::move(info), QStringLiteral("card"));
    // A banner under the cards.
    mMain->adReceiver()->onAdvertisementReceived(
        ViewTest::springAd(QSize(560, 80), QColor(QStringLiteral("#F0E9FB"))));
    // Soon, while the last clip still converts.
    save(QStringLiteral("rows-card-and-banner"), 150);
    ViewTest::notificationCenter()->closeMessage(QStringLiteral("card"));
}

void ScreenshotTest::preferences()
{
    QQuickItem *button = ViewTest::findItem(mView, QStringLiteral("preferencesButton"));
    QVERIFY(button);
    ViewTest::click(button);
    QTRY_VERIFY(ViewTest::findItem(mView, QStringLiteral("preferences")));
    save(QStringLiteral("preferences"));
    // Closes Preferences through the modal host and waits until its item is gone, so the next slot
    // starts with no dialog.
    QMetaObject::invokeMethod(ViewTest::findItem(mView, QStringLiteral("modalHost")), "closeDialog");
    QTRY_VERIFY(!ViewTest::findItem(mView, QStringLiteral("preferences")));
}

void ScreenshotTest::question()
{
    auto *list = mView->rootObject()->findChild<QObject *>(QStringLiteral("mediaList"));
    // Triggers the list's Remove All action, which asks before removing anything.
    QMetaObject::invokeMethod(list->property("clearItemsAction").value<QObject *>(), "trigger");
    QTRY_VERIFY(!ViewTest::openQuestion(mView).title.isEmpty());
    save(QStringLiteral("remove-all-question"));
    // Cancel leaves every row for the slots after it.
    QVERIFY(ViewTest::answer(mView, QStringLiteral("Cancel")));
}

void ScreenshotTest::about()
{
    bool saved = false;
    // The About view runs its own event loop: it is drawn and closed from inside it.
    ViewTest::ModalWatcher watcher([&saved](QQuickView *view) {
        QTest::qWait(600);
        const QImage picture = view->grabWindow();
        saved = !picture.isNull()
                && picture.save(gOutputFolder + QStringLiteral("/about.png"));
        // Escape closes the view and so ends its loop.
        QTest::keyPress(view, Qt::Key_Escape);
    });
    auto *entry = mView->rootObject()->findChild<QObject *>(QStringLiteral("aboutEntry"));
    QVERIFY(entry);
    // Emits the entry's signal directly, without opening the menu first.
    QMetaObject::invokeMethod(entry, "triggered");
    QTRY_VERIFY_WITH_TIMEOUT(watcher.ran(), 10000);
    QVERIFY(saved);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QuillsoftTest"));
    QCoreApplication::setApplicationName(QStringLiteral("MainWindowScreenshots"));
    QStringList arguments = app.arguments();
    if (arguments.size() < 2) {
        qCritical("usage: screenshots <folder> [test options]");
        return 2;
    }
    // takeAt removes the folder, so qExec sees only the test options; mkpath makes it if missing.
    gOutputFolder = arguments.takeAt(1);
    QDir().mkpath(gOutputFolder);
    ScreenshotTest test;
    return QTest::qExec(&test, arguments);
}

#include "screenshots.moc"
