/*
 * Tests how the callbacks tie a shown QQuickView to its QML root. Root properties such as
 * dialogWindowFlags, the size limits, dialogResizable, the button switches and dialogTitle shape
 * the window. Close requests, window-state changes and hiding call dialogCanClose,
 * dialogMinimized, dialogMaximized, dialogRestored and dialogClosed on the root. Each test opens a
 * dialog through open, which by default uses a floating type so the call returns with the window
 * still shown. init clears settings and notes and creates a fresh service; cleanup deletes the
 * window and then the service.
 */
#include "gui/dialogcallbacks.h"

#include "dialogtesting.h"
#include "gui/dialog.h"

#include <QKeySequence>
#include <QQuickItem>
#include <QSettings>
#include <QtTest>

using DialogTesting::Probe;
using DialogTesting::writeView;
using Mvvm::Qml::Dialog;

namespace {

// A bound on waits for events, far beyond a loaded sanitizer run: a change that never comes
// still fails the test instead of hanging it.
constexpr int EventTimeout = 120000;

// Flags expected alongside Qt::Window or Qt::Tool when the root sets nothing that removes or adds
// hints.
constexpr quint32 kStandardHints = 0x8a00f000;
// Bit that every flags row checks is cleared, whatever the root asks for.
constexpr quint32 kContextHelp = 0x00010000;
// Maximum size a window reports when the root sets no upper limit.
const QSize kUnlimited(16777215, 16777215);

// The root says whether it may close (property canClose) and notes every call.
const QString kNotingRoot = QStringLiteral(R"(
    property bool canClose: true
    function dialogCanClose() { probe.note("canClose"); return canClose }
    function dialogClosed() { probe.note("closed") }
    function dialogMinimized() { probe.note("minimized") }
    function dialogMaximized() { probe.note("maximized") }
    function dialogRestored() { probe.note("restored") }
)");

} // namespace

class TestDialogCallbacks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void rootPropertiesShapeTheWindow_data();
    void rootPropertiesShapeTheWindow();
    void fixedSizeFollowsTheRoot();
    void titleFollowsTheRoot();
    void closeKeyAsksTheRoot();
    void refusedCloseKeepsEverything();
    void stateChangesCallTheRoot_data();
    void stateChangesCallTheRoot();
    void hidingDeletesTheWindow();
    void deletingAVisibleWindowLeavesTheGoneRootAlone();

private:
    QQuickView *open(const QString &body, int type = Dialog::FloatingDialog);

    Probe *mProbe = nullptr;
    Dialog *mService = nullptr;
};

void TestDialogCallbacks::initTestCase()
{
    QCoreApplication::setOrganizationName("VantelTest");
    QCoreApplication::setApplicationName("DialogCallbacksTest");
    mProbe = &DialogTesting::installProbe();
}

void TestDialogCallbacks::init()
{
    // Clears settings so that a main-window rect remembered by one test cannot move the window in
    // the next.
    QSettings().clear();
    mProbe->notes.clear();
    mService = new Dialog();
}

void TestDialogCallbacks::cleanup()
{
    // A window that was already destroyed leaves the probe's pointer null, so this delete does
    // nothing in that case.
    delete mProbe->window;
    delete mService;
}

QQuickView *TestDialogCallbacks::open(const QString &body, int type)
{
    // The result is ignored because a floating dialog returns at once; the probe holds the created
    // window.
    mService->showDialog(writeView(body), type);
    return mProbe->window;
}

void TestDialogCallbacks::rootPropertiesShapeTheWindow_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QSize>("maximum");

    // Only the name Qt::Tool in the flags string changes anything, by replacing Qt::Window. A
    // non-resizable root fixes both limits to its own 300x200 size and drops the full-screen
    // button unless dialogFullScreenButton brings it back. Each button switch set to false clears
    // its own hint.
    QTest::newRow("no properties: standard hints")
        << "" << (kStandardHints | Qt::Window) << QSize(0, 0) << kUnlimited;
    QTest::newRow("Qt::Tool among other names")
        << "property string dialogWindowFlags: \"Qt::FramelessWindowHint | Qt::Tool\""
        << (kStandardHints | quint32(Qt::Tool)) << QSize(0, 0) << kUnlimited;
    QTest::newRow("other names alone change nothing")
        << "property string dialogWindowFlags: \"Qt::FramelessWindowHint\""
        << (kStandardHints | Qt::Window) << QSize(0, 0) << kUnlimited;
    QTest::newRow("size limits")
        << "property int dialogMinWidth: 200; property int dialogMinHeight: 150\n"
           "property int dialogMaxWidth: 800; property int dialogMaxHeight: 600"
        << (kStandardHints | Qt::Window) << QSize(200, 150) << QSize(800, 600);
    QTest::newRow("non-resizable: fixed size, no full-screen button")
        << "property bool dialogResizable: false"
        << ((kStandardHints | Qt::Window | Qt::MSWindowsFixedSizeDialogHint)
            & ~quint32(Qt::WindowFullscreenButtonHint))
        << QSize(300, 200) << QSize(300, 200);
    QTest::newRow("non-resizable gets the full-screen button back")
        << "property bool dialogResizable: false; property bool dialogFullScreenButton: true"
        << (kStandardHints | Qt::Window | Qt::MSWindowsFixedSizeDialogHint) << QSize(300, 200)
        << QSize(300, 200);
    QTest::newRow("resizable changes nothing")
        << "property bool dialogResizable: true" << (kStandardHints | Qt::Window) << QSize(0, 0)
        << kUnlimited;
    QTest::newRow("buttons off")
        << "property bool dialogMinimizeButton: false; property bool dialogMaximizeButton: false\n"
           "property bool dialogCloseButton: false"
        << ((kStandardHints | Qt::Window)
            & ~quint32(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                       | Qt::WindowCloseButtonHint))
        << QSize(0, 0) << kUnlimited;
}

void TestDialogCallbacks::rootPropertiesShapeTheWindow()
{
    QFETCH(QString, body);
    QFETCH(quint32, flags);
    QFETCH(QSize, minimum);
    QFETCH(QSize, maximum);

    QQuickView *window = open(body);

    QVERIFY(window);
    QCOMPARE(quint32(window->flags()), flags);
    // The context-help bit is checked separately so that it must be cleared in every row.
    QCOMPARE(quint32(window->flags()) & kContextHelp, 0u);
    QCOMPARE(window->minimumSize(), minimum);
    QCOMPARE(window->maximumSize(), maximum);
}

void TestDialogCallbacks::fixedSizeFollowsTheRoot()
{
    QQuickView *window = open("property bool dialogResizable: false");

    // Resizing the root moves the window size and both limits with it, checked straight away
    // without waiting for events.
    window->rootObject()->setWidth(420);
    window->rootObject()->setHeight(240);

    QCOMPARE(window->size(), QSize(420, 240));
    QCOMPARE(window->minimumSize(), QSize(420, 240));
    QCOMPARE(window->maximumSize(), QSize(420, 240));
}

void TestDialogCallbacks::titleFollowsTheRoot()
{
    QQuickView *window = open("property string dialogTitle: \"First\"");
    QCOMPARE(window->title(), QString("First"));

    // The title is rebound at once when the root's property changes.
    window->rootObject()->setProperty("dialogTitle", "Second");

    QCOMPARE(window->title(), QString("Second"));
}

void TestDialogCallbacks::closeKeyAsksTheRoot()
{
    QQuickView *window = open(kNotingRoot);
    QPointer<QQuickView> guard = window;
    window->rootObject()->setProperty("canClose", false);
    // Uses the platform's first binding for Close, then splits it into key and modifiers because
    // keyClick takes them separately.
    const QKeySequence close = QKeySequence::keyBindings(QKeySequence::Close).value(0);
    QVERIFY(!close.isEmpty());
    const auto key = Qt::Key(close[0] & ~Qt::KeyboardModifierMask);
    const auto modifiers = Qt::KeyboardModifiers(close[0] & Qt::KeyboardModifierMask);

    QTest::keyClick(window, key, modifiers);
    // A refused close asks the root exactly once and leaves the window shown.
    QCOMPARE(mProbe->notes, QStringList{"canClose"});
    QVERIFY(window->isVisible());

    window->rootObject()->setProperty("canClose", true);
    QTest::keyClick(window, key, modifiers);

    // An accepted close asks first and then reports closed; the window itself is deleted later
    // from the event loop.
    QCOMPARE(mProbe->notes, (QStringList{"canClose", "canClose", "closed"}));
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), EventTimeout);
}

void TestDialogCallbacks::refusedCloseKeepsEverything()
{
    // Stores a rect so the test can show that a refused close does not overwrite it with the
    // geometry set below.
    const QRect remembered(40, 50, 640, 480);
    QSettings().setValue("Dialog/mainWindowRect", remembered);
    QQuickView *window = open(kNotingRoot, Dialog::MainWindow);
    window->rootObject()->setProperty("canClose", false);
    window->setGeometry(10, 20, 500, 400);

    // close() returns false when the root refuses; processEvents then lets any queued work run
    // before the checks.
    QVERIFY(!window->close());
    QCoreApplication::processEvents();

    QVERIFY(window->isVisible());
    QCOMPARE(mProbe->notes, QStringList{"canClose"});
    QCOMPARE(QSettings().value("Dialog/mainWindowRect").toRect(), remembered);
}

void TestDialogCallbacks::stateChangesCallTheRoot_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("calls");

    // Leaving the minimised or maximised state for another state calls dialogRestored. Entering
    // full screen from the normal state calls nothing.
    QTest::newRow("normal to minimised") << int(Qt::WindowNoState) << int(Qt::WindowMinimized)
                                         << QStringList{"minimized"};
    QTest::newRow("normal to maximised") << int(Qt::WindowNoState) << int(Qt::WindowMaximized)
                                         << QStringList{"maximized"};
    QTest::newRow("maximised to normal") << int(Qt::WindowMaximized) << int(Qt::WindowNoState)
                                         << QStringList{"restored"};
    QTest::newRow("minimised to normal") << int(Qt::WindowMinimized) << int(Qt::WindowNoState)
                                         << QStringList{"restored"};
    QTest::newRow("maximised to full screen")
        << int(Qt::WindowMaximized) << int(Qt::WindowFullScreen) << QStringList{"restored"};
    QTest::newRow("normal to full screen") << int(Qt::WindowNoState) << int(Qt::WindowFullScreen)
                                           << QStringList();
}

void TestDialogCallbacks::stateChangesCallTheRoot()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QStringList, calls);
    QQuickView *window = open(kNotingRoot);
    // The starting state is reached and settled before the notes are cleared, so only the
    // transition under test is compared.
    if (from != Qt::WindowNoState) {
        window->setWindowStates(Qt::WindowStates(from));
        QTRY_COMPARE_WITH_TIMEOUT(int(window->windowStates()), from, EventTimeout);
        QCoreApplication::processEvents();
    }
    mProbe->notes.clear();

    window->setWindowStates(Qt::WindowStates(to));
    QTRY_COMPARE_WITH_TIMEOUT(int(window->windowStates()), to, EventTimeout);
    // A short wait lets late state callbacks arrive before the comparison.
    QTest::qWait(20);

    QCOMPARE(mProbe->notes, calls);
}

void TestDialogCallbacks::hidingDeletesTheWindow()
{
    QPointer<QQuickView> window = open(kNotingRoot);

    // Hiding counts as a close without asking the root: only dialogClosed is noted, and the window
    // is deleted later.
    window->hide();

    QCOMPARE(mProbe->notes, QStringList{"closed"});
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), EventTimeout);
}

void TestDialogCallbacks::deletingAVisibleWindowLeavesTheGoneRootAlone()
{
    QQuickView *window = open(kNotingRoot);
    QVERIFY(window->isVisible());

    delete window; // hides on the way out, after the root is destroyed

    // No callback may reach a root that is already destroyed.
    QVERIFY(mProbe->notes.isEmpty());
}

QTEST_MAIN(TestDialogCallbacks)
#include "tst_dialogcallbacks.moc"
