/*
 * Tests the Dialog service's showDialog, which loads a QML view written by writeView, shapes and
 * shows its window according to a type number, and calls the root's dialogShowed and dialogClosed.
 * The shared Probe records those calls as notes, along with the window, its dialogType and its
 * modality. Modal types block until the window closes and return the root's dialogResult. Other
 * types return 0 at once and leave the window for the test to delete. Further cases cover a
 * missing or gadget view model, image providers taken from view-model properties, views that fail
 * to load from C++ or from QML, and the service's ownership of its native event filter.
 */
#include "gui/dialog.h"

#include "dialogtesting.h"
#include "gui/about.h"
#include "gui/dialognativeeventfilter.h"
#include "base/proxyimageprovider.h"
#include "gui/registertypes.h"
#include "testlog.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QtTest>

using DialogTesting::Probe;
using DialogTesting::writeView;
using Mvvm::Qml::Dialog;

namespace {

// A bound on waits for events, far beyond a loaded sanitizer run: a request that never comes
// still fails the test instead of hanging it.
constexpr int EventTimeout = 120000;

// Closes its window from a timer after setting the result.
const QString kClosesItself = QStringLiteral(R"(
    property int dialogResult: 0
    signal dialogCloseRequested()
    function dialogShowed() { probe.note("showed") }
    function dialogClosed() { probe.note("closed") }
    Timer {
        interval: 20
        running: true
        onTriggered: { root.dialogResult = 7; root.dialogCloseRequested() }
    })");

// Image provider that answers every request with the same 4x3 red image and records each requested
// id in order, so a test can tell which provider served which URL.
class Thumbnails : public QQuickImageProvider
{
public:
    Thumbnails()
        : QQuickImageProvider(QQuickImageProvider::Image)
    {
    }

    QImage requestImage(const QString &id, QSize *size, const QSize &) override
    {
        requested << id;
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(Qt::red);
        // The engine may pass no size pointer, so the real size is reported only when one is
        // given.
        if (size)
            *size = image.size();
        return image;
    }

    QStringList requested;
};

// View model whose two providers are exposed as properties named thumbs and covers; the providers
// are members, so they are destroyed with the view model.
class PictureViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption CONSTANT)
    Q_PROPERTY(QQuickImageProvider *thumbs READ thumbs CONSTANT)
    Q_PROPERTY(QQuickImageProvider *covers READ covers CONSTANT)
public:
    QString caption() const { return QStringLiteral("from the view model"); }
    QQuickImageProvider *thumbs() { return &mThumbs; }
    QQuickImageProvider *covers() { return &mCovers; }

    Thumbnails mThumbs;
    Thumbnails mCovers;
};

// Tells when the service lets its filter go.
class CountedFilter : public Mvvm::Qml::DialogNativeEventFilter
{
public:
    // Holds a reference to the caller's counter, which must outlive the filter because the
    // destructor writes to it.
    explicit CountedFilter(int &deleted)
        : mDeleted(deleted)
    {
    }
    ~CountedFilter() override { ++mDeleted; }

private:
    int &mDeleted;
};

// Counts the native events that reach it and lets them go on.
class PassedEvents : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray &, void *, long *) override
    {
        ++count;
        // Returning false hands the event on to the next filter and to Qt's own handling.
        return false;
    }

    int count = 0;
};

} // namespace

class TestDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void modalDialogReturnsTheRootResult();
    void typesShapeTheWindow_data();
    void typesShapeTheWindow();
    void noViewModelNoDataContext();
    void gadgetViewModel();
    void imageProvidersServeTheirPropertyNames();
    void brokenViewFromCode();
    void brokenViewFromQml();
    void nativeEventFilterLetsEventsPass();
    void nativeEventFilterLivesWithTheService();

private:
    Probe *mProbe = nullptr;
};

void TestDialog::initTestCase()
{
    QCoreApplication::setOrganizationName("VantelTest");
    QCoreApplication::setApplicationName("DialogTest");
    // The version set here is the "3.1" that gadgetViewModel expects in front of the About suffix.
    QCoreApplication::setApplicationVersion("3.1");
    // Logging must be running because the broken-view tests count the error lines it writes.
    Base::Log::initialize({});
    // Registers the QML types that brokenViewFromQml imports as vantel.mvvm.
    Gui::registerTypes();
    mProbe = &DialogTesting::installProbe();
}

// Each test compares whole note lists and checks the probe's window, so anything left from the
// previous test must go first.
void TestDialog::init()
{
    mProbe->notes.clear();
    mProbe->window.clear();
}

void TestDialog::modalDialogReturnsTheRootResult()
{
    Dialog service;

    // With no type given, the call blocks until the timer closes the window; the result 7 shows
    // that the default type is modal.
    const int result = service.showDialog(writeView(kClosesItself));

    QCOMPARE(result, 7);
    QCOMPARE(mProbe->notes, (QStringList{"showed", "closed"}));
    QVERIFY(mProbe->window);
    // When showDialog returns, the window is hidden but still alive; it is deleted later from the
    // event loop.
    QVERIFY(!mProbe->window->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(mProbe->window.isNull(),
                             EventTimeout); // deleted once control is back in the outer loop
}

void TestDialog::typesShapeTheWindow_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("hideView");
    QTest::addColumn<QString>("dialogType");
    QTest::addColumn<int>("modality");
    QTest::addColumn<bool>("visibleAfter");

    // Types 0 and 1 both end up application modal and hide their window on return. Type 2, and any
    // unknown type such as 7, float non-modally with dialogType "none". Type 3 is a non-modal main
    // window. hideView only matters for the non-modal types.
    QTest::newRow("application modal") << 0 << false << "0" << int(Qt::ApplicationModal) << false;
    QTest::newRow("window modal acts application modal")
        << 1 << false << "0" << int(Qt::ApplicationModal) << false;
    QTest::newRow("modal ignores hideView") << 0 << true << "0" << int(Qt::ApplicationModal)
                                            << false;
    QTest::newRow("floating") << 2 << false << "none" << int(Qt::NonModal) << true;
    QTest::newRow("unknown type floats") << 7 << false << "none" << int(Qt::NonModal) << true;
    QTest::newRow("floating hidden") << 2 << true << "none" << int(Qt::NonModal) << false;
    QTest::newRow("main window") << 3 << false << "3" << int(Qt::NonModal) << true;
    QTest::newRow("main window hidden") << 3 << true << "3" << int(Qt::NonModal) << false;
}

void TestDialog::typesShapeTheWindow()
{
    QFETCH(int, type);
    QFETCH(bool, hideView);
    QFETCH(QString, dialogType);
    QFETCH(int, modality);
    QFETCH(bool, visibleAfter);
    Dialog service;

    const int result =
        service.showDialog(writeView(kClosesItself), QVariant(), type, nullptr, hideView);

    QCOMPARE(mProbe->dialogType, dialogType);
    QCOMPARE(int(mProbe->modality), modality);
    // Non-modal calls return before the 20 ms timer fires, so only modal types see the result 7.
    // "showed" is noted unless a non-modal view was asked to stay hidden.
    const bool modal = type == 0 || type == 1;
    QCOMPARE(result, modal ? 7 : 0);
    QCOMPARE(mProbe->notes.contains("showed"), modal || !hideView);
    QVERIFY(mProbe->window);
    QCOMPARE(mProbe->window->isVisible(), visibleAfter);
    // Non-modal windows outlive the call and are left to the caller to delete.
    delete mProbe->window;
}

void TestDialog::noViewModelNoDataContext()
{
    Dialog service;

    // Passing just the type 2 shows a floating dialog and returns once the root has completed.
    // Without a view model the root has no dataContext at all, so typeof yields "undefined".
    service.showDialog(writeView(R"(
        onCompleted: probe.note(typeof dataContext))"),
                       2);

    QCOMPARE(mProbe->notes, QStringList{"undefined"});
    delete mProbe->window;
}

void TestDialog::gadgetViewModel()
{
    Dialog service;

    // A gadget wrapped in a QVariant becomes the dataContext, and its version combines the
    // application version 3.1 with the "beta" suffix.
    service.showDialog(writeView(R"(
        onCompleted: probe.note(dataContext.version))"),
                       QVariant::fromValue(Gui::About("beta")), 2);

    QCOMPARE(mProbe->notes, QStringList{"3.1 beta"});
    delete mProbe->window;
}

void TestDialog::imageProvidersServeTheirPropertyNames()
{
    PictureViewModel viewModel;
    Dialog service;

    service.showDialog(writeView(R"(
        Image { source: "image://thumbs/first" }
        Image { source: "image://covers/second" }
        onCompleted: probe.note(dataContext.caption))"),
                       &viewModel, 2);

    QCOMPARE(mProbe->notes, QStringList{"from the view model"});
    // Images load asynchronously, so the requests are awaited rather than checked at once.
    QTRY_COMPARE_WITH_TIMEOUT(viewModel.mThumbs.requested, QStringList{"first"}, EventTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(viewModel.mCovers.requested, QStringList{"second"}, EventTimeout);
    delete mProbe->window;
}

void TestDialog::brokenViewFromCode()
{
    const QString view = DialogTesting::writeBrokenView();
    Dialog service;

    // Both a modal type and the main-window type report kLoadFailed. Each failure writes one error
    // line, which gives the count of 2, and no root callback ever runs.
    QCOMPARE(service.showDialog(view, 0), Dialog::kLoadFailed);
    QCOMPARE(service.showDialog(view, 3), Dialog::kLoadFailed);

    QCOMPARE(TestLog::linesContaining("[error] [app_Gui] [Dialog] Failed to load dialog " + view)
                 .size(),
             2);
    QVERIFY(mProbe->notes.isEmpty());
}

void TestDialog::brokenViewFromQml()
{
    const QString view = DialogTesting::writeBrokenView();
    QQmlEngine engine;
    QQmlComponent host(&engine);
    // result starts at -2 so that a call which never assigned it cannot pass for the failure code.
    host.setData(R"(
        import QtQuick 2.15
        import vantel.mvvm 1.0
        Item {
            property int result: -2
            Dialog { id: service }
            function open(url) { result = service.showDialog(url, Dialog.ApplicationModalDialog) }
        })",
                 QUrl());
    std::unique_ptr<QObject> item(host.create());
    QVERIFY2(item, qPrintable(host.errorString()));

    QVERIFY(QMetaObject::invokeMethod(item.get(), "open", Q_ARG(QVariant, view)));

    // The failure code returned to QML is the same constant seen from C++.
    QCOMPARE(item->property("result").toInt(), Dialog::kLoadFailed);
    QCOMPARE(TestLog::linesContaining("Failed to load dialog " + view).size(), 1);
}

// Native events come only from a window system: this runs for real in the second run of these
// tests, under Xvfb. A filter that kept them would leave the view unexposed.
void TestDialog::nativeEventFilterLetsEventsPass()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("no native events without a window system; run under Xvfb");
    Dialog service;
    // The service takes ownership of the filter through the unique_ptr.
    service.setNativeEventFilter(std::make_unique<Mvvm::Qml::DialogNativeEventFilter>());
    // The filter installed last is asked first, so `passed` sees only what the service's
    // filter lets through. Each filter leaves the application when it is destroyed.
    PassedEvents passed;
    qApp->installNativeEventFilter(&passed);
    qApp->installNativeEventFilter(service.nativeEventFilter());

    service.showDialog(writeView({}), Dialog::FloatingDialog);

    QVERIFY(mProbe->window);
    QVERIFY(QTest::qWaitForWindowExposed(mProbe->window));
    // A positive count shows that events reached the later filter, so the service's filter did not
    // swallow them all.
    QVERIFY(passed.count > 0);
    delete mProbe->window;
}

void TestDialog::nativeEventFilterLivesWithTheService()
{
    // The counter is declared outside the block so that it outlives the service and both filters.
    int deleted = 0;
    {
        Dialog service;
        // A new service holds no filter until one is set.
        QVERIFY(!service.nativeEventFilter());

        auto first = std::make_unique<CountedFilter>(deleted);
        Mvvm::Qml::DialogNativeEventFilter *held = first.get();
        service.setNativeEventFilter(std::move(first));
        QCOMPARE(service.nativeEventFilter(), held);

        // A replacement lets the earlier one go at once.
        service.setNativeEventFilter(std::make_unique<CountedFilter>(deleted));
        QCOMPARE(deleted, 1);
        QVERIFY(service.nativeEventFilter() != held);
    }
    // The second filter goes only when the service is destroyed at the end of the block.
    QCOMPARE(deleted, 2);
}

QTEST_MAIN(TestDialog)
#include "tst_dialog.moc"
