/*
 * Tests what the Dialog service keeps in QSettings. The main window's rect is written under
 * kRectKey when a close is accepted and is restored by the next service, unless the rect is
 * unusable or the window has a fixed size. The last open folder is stored under kOpenKey and
 * survives a C++ service and a QML service being destroyed in either order. init clears settings
 * before each test so that no stored rect or folder carries over.
 */
#include "gui/dialogmemory.h"

#include "dialogtesting.h"
#include "gui/dialog.h"
#include "gui/registertypes.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using DialogTesting::AnsweringChooser;
using DialogTesting::Probe;
using DialogTesting::writeView;
using Mvvm::Qml::Dialog;
using Mvvm::Qml::DialogChooser;

namespace {

// A bound on waits for events, far beyond a loaded sanitizer run: a window never deleted
// still fails the test instead of hanging it.
constexpr int EventTimeout = 120000;

const QString kRectKey = QStringLiteral("Dialog/mainWindowRect");
const QString kOpenKey = QStringLiteral("Dialog/openDialogDirectory");

// Integer midpoint of the inclusive edges: for QRect(10, 20, 500, 400), left 10 and right 509 give
// 259, and top 20 and bottom 419 give 219.
QPoint centreOf(const QRect &rect)
{
    return {(rect.left() + rect.right()) / 2, (rect.top() + rect.bottom()) / 2};
}

} // namespace

class TestDialogMemory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void acceptedCloseIsRestoredByTheNextService();
    void unusableRectCentresTheWindow_data();
    void unusableRectCentresTheWindow();
    void fixedSizeMainWindowKeepsTheOldRect();
    void qmlFoldersSurviveEitherDestructionOrder_data();
    void qmlFoldersSurviveEitherDestructionOrder();

private:
    Probe *mProbe = nullptr;
};

void TestDialogMemory::initTestCase()
{
    QCoreApplication::setOrganizationName("VantelTest");
    QCoreApplication::setApplicationName("DialogMemoryTest");
    Gui::registerTypes();
    mProbe = &DialogTesting::installProbe();
}

void TestDialogMemory::init()
{
    QSettings().clear();
}

void TestDialogMemory::acceptedCloseIsRestoredByTheNextService()
{
    const QRect chosen(60, 70, 520, 380);
    // Both services load the same file, so only the stored rect differs between the two windows.
    const QString view = writeView("");
    {
        Dialog service;
        service.showDialog(view, Dialog::MainWindow);
        QPointer<QQuickView> window = mProbe->window;
        window->setGeometry(chosen);
        QVERIFY(window->close());
        // The close must finish and the window be deleted before the second service reads the
        // rect.
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), EventTimeout);
    }

    Dialog second;
    second.showDialog(view, Dialog::MainWindow);

    QCOMPARE(mProbe->window->geometry(), chosen);
    delete mProbe->window;
}

void TestDialogMemory::unusableRectCentresTheWindow_data()
{
    QTest::addColumn<QRect>("saved");
    QTest::addColumn<bool>("centred");

    // The view sets a minimum size of 300x200. A width of 250 or a height of 150 falls below it,
    // and null or inverted rects are also rejected; all of these centre the window on the primary
    // screen.
    QTest::newRow("null") << QRect() << true;
    QTest::newRow("invalid") << QRect(QPoint(300, 300), QPoint(100, 100)) << true;
    QTest::newRow("narrower than the minimum") << QRect(10, 20, 250, 500) << true;
    QTest::newRow("lower than the minimum") << QRect(10, 20, 500, 150) << true;
    QTest::newRow("usable") << QRect(10, 20, 500, 400) << false;
}

void TestDialogMemory::unusableRectCentresTheWindow()
{
    QFETCH(QRect, saved);
    QFETCH(bool, centred);
    QSettings().setValue(kRectKey, saved);
    Dialog service;

    service.showDialog(writeView("property int dialogMinWidth: 300\n"
                                 "property int dialogMinHeight: 200"),
                       Dialog::MainWindow);

    QQuickView *window = mProbe->window;
    QVERIFY(window);
    // A centred window is compared by its centre only, since its size does not come from the
    // stored rect.
    if (centred)
        QCOMPARE(centreOf(window->geometry()),
                 centreOf(QGuiApplication::primaryScreen()->geometry()));
    else
        QCOMPARE(window->geometry(), saved);
    delete window;
}

void TestDialogMemory::fixedSizeMainWindowKeepsTheOldRect()
{
    const QRect remembered(30, 40, 700, 500);
    QSettings().setValue(kRectKey, remembered);
    Dialog service;
    service.showDialog(writeView("property bool dialogResizable: false"), Dialog::MainWindow);
    QPointer<QQuickView> window = mProbe->window;
    // Moving a fixed-size window and then closing it must leave the stored rect as it was.
    window->setPosition(5, 5);

    QVERIFY(window->close());
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), EventTimeout);

    QCOMPARE(QSettings().value(kRectKey).toRect(), remembered);
}

void TestDialogMemory::qmlFoldersSurviveEitherDestructionOrder_data()
{
    QTest::addColumn<bool>("startupServiceFirst");

    QTest::newRow("start-up service destroyed first") << true;
    QTest::newRow("start-up service destroyed last") << false;
}

void TestDialogMemory::qmlFoldersSurviveEitherDestructionOrder()
{
    QFETCH(bool, startupServiceFirst);
    QTemporaryDir defaults;
    QTemporaryDir chosen;
    auto chooser = std::make_shared<AnsweringChooser>();
    // The single queued answer is consumed by the QML service's pick call below.
    chooser->answers << chosen.filePath("clip.mp4");
    DialogChooser::install(chooser);

    auto startup = std::make_unique<Dialog>(defaults.path());
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import vantel.mvvm 1.0\n"
                      "Dialog { function pick() { return showOpenDialog(true) } }",
                      QUrl());
    std::unique_ptr<QObject> qmlService(component.create());
    QVERIFY2(qmlService, qPrintable(component.errorString()));
    QVariant picked;
    QVERIFY(QMetaObject::invokeMethod(qmlService.get(), "pick", Q_RETURN_ARG(QVariant, picked)));
    QCOMPARE(picked.toStringList(), QStringList{chosen.filePath("clip.mp4")});

    // Whichever service goes last must not overwrite the folder with the older one it started
    // from.
    if (startupServiceFirst) {
        startup.reset();
        qmlService.reset();
    } else {
        qmlService.reset();
        startup.reset();
    }

    const QString expected = QDir(chosen.path()).canonicalPath();
    QCOMPARE(QSettings().value(kOpenKey).toString(), expected);
    // A new service takes the stored folder over the default it was given.
    QCOMPARE(Dialog(defaults.path()).lastOpenDirectory(), expected);
    DialogChooser::install(nullptr);
}

QTEST_MAIN(TestDialogMemory)
#include "tst_dialogmemory.moc"
