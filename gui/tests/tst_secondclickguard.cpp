/*
 * Tests the second-click guard that Gui::Qml::initQml installs. When the first click of a quick
 * pair removes what it pressed, the second click must not reach what lay underneath. Each row gets
 * a fresh Scene.qml window from init, and optionally a dialog window or a modal question. A real
 * pointer then performs the first click, waits for the gap, makes the second click, and the test
 * compares the scene's log property. cleanup destroys the windows, so every row starts from an
 * untouched scene.
 */
#include "gui/secondclickguard.h"

#include "gui/qmlsetup.h"
#include "realpointer.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>
#include <QtTest>

#include <memory>

using PointerTesting::RealPointer;

namespace {

QUrl sceneFile(const char *name)
{
    // Scene files are read from the source tree through a compile-time directory macro.
    return QUrl::fromLocalFile(QStringLiteral(SONVEX_SOURCE_DIR "/gui/tests/secondclick/")
                               + QLatin1String(name));
}

} // namespace

class TestSecondClickGuard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void secondClickReachesOnlyWhatTheFirstPressed_data();
    void secondClickReachesOnlyWhatTheFirstPressed();

private:
    [[nodiscard]] QQuickItem *show(QQuickWindow &window, const char *file, const QRect &geometry);
    [[nodiscard]] QPointF centreOf(const QString &name) const;
    [[nodiscard]] QStringList log(QQuickItem *root) const
    {
        return root->property("log").toStringList();
    }

    QQmlEngine mEngine;
    std::unique_ptr<QQuickWindow> mWindow;
    std::unique_ptr<QQuickWindow> mDialogWindow;
    QQuickItem *mScene = nullptr;
};

void TestSecondClickGuard::initTestCase()
{
    // The generic set-up every QML program of the family starts with installs the guard.
    Gui::Qml::initQml();
    // The rows at 400 and 401 ms depend on this interval being exactly 400 ms.
    QCOMPARE(QGuiApplication::styleHints()->mouseDoubleClickInterval(), 400);
}

void TestSecondClickGuard::init()
{
    mWindow = std::make_unique<QQuickWindow>();
    mScene = show(*mWindow, "Scene.qml", QRect(100, 100, 400, 300));
    QVERIFY(mScene);
}

void TestSecondClickGuard::cleanup()
{
    // Destroying the windows also deletes the scene roots, because show() makes each window their
    // QObject parent.
    mDialogWindow.reset();
    mWindow.reset();
    mScene = nullptr;
}

QQuickItem *TestSecondClickGuard::show(QQuickWindow &window, const char *file,
                                       const QRect &geometry)
{
    QQmlComponent component(&mEngine, sceneFile(file));
    auto *root = qobject_cast<QQuickItem *>(component.create());
    if (!root) {
        qWarning() << component.errors();
        return nullptr;
    }
    // Parenting to the window ties the root's lifetime to it. Parenting to the content item puts
    // it in the scene.
    root->setParent(&window);
    root->setParentItem(window.contentItem());
    window.setGeometry(geometry);
    window.show();
    // The result is null if the window never becomes exposed. Both init and the test check for
    // that.
    return QTest::qWaitForWindowExposed(&window) ? root : nullptr;
}

QPointF TestSecondClickGuard::centreOf(const QString &name) const
{
    auto *item = mScene->findChild<QQuickItem *>(name);
    // The centre is given in scene coordinates. An unknown name gives a null point, which the test
    // rejects before clicking.
    return item ? item->mapToScene(QPointF(item->width() / 2, item->height() / 2)) : QPointF();
}

void TestSecondClickGuard::secondClickReachesOnlyWhatTheFirstPressed_data()
{
    QTest::addColumn<QString>("first"); // what the first click presses
    QTest::addColumn<int>("gap"); // ms from the first click's release to the second press
    QTest::addColumn<QPoint>("shift"); // of the second click from the first
    QTest::addColumn<bool>("dragged"); // the first press moves 20 px before its release
    QTest::addColumn<bool>("rightSecond"); // the second click with the other button
    QTest::addColumn<QStringList>("log");

    const QStringList closed{"closer"};
    // Up to and including 400 ms, the second click on the closing control reaches nothing. At 401
    // ms it reaches the row underneath.
    for (int gap : {100, 250, 400})
        QTest::addRow("a control that closes, %d ms", gap)
            << "closer" << gap << QPoint() << false << false << closed;
    QTest::newRow("a control that closes, a slower second click")
        << "closer" << 401 << QPoint() << false << false << QStringList{"closer", "row"};
    // A shift of 6 px escapes the guard, while 5 px on each axis is still guarded.
    QTest::newRow("a control that closes, the second click 6 px away")
        << "closer" << 100 << QPoint(6, 0) << false << false << QStringList{"closer", "row"};
    QTest::newRow("a control that closes, the second click 5 px away")
        << "closer" << 100 << QPoint(5, -5) << false << false << closed;
    // A first press that was dragged, or a second click with the other button, is not treated as
    // the second half of a double click.
    QTest::newRow("a control that closes at the end of a drag")
        << "closer" << 100 << QPoint() << true << false << QStringList{"closer", "row"};
    QTest::newRow("a control that closes, the second click with the other button")
        << "closer" << 100 << QPoint() << false << true << QStringList{"closer", "row"};
    // A control that stays gets both clicks plus a double click, but at 400 ms it gets only the
    // two clicks.
    for (int gap : {100, 250})
        QTest::addRow("a control that stays, %d ms", gap)
            << "stayer" << gap << QPoint() << false << false
            << QStringList{"stayer", "stayer", "stayer double"};
    QTest::newRow("a control that stays, 400 ms: two clicks")
        << "stayer" << 400 << QPoint() << false << false << QStringList{"stayer", "stayer"};
    QTest::newRow("the row, through its title")
        << "title" << 250 << QPoint() << false << false << QStringList{"row", "row", "row double"};
    QTest::newRow("a control that opens a cover under the pointer")
        << "opener" << 250 << QPoint() << false << false << QStringList{"opener"};
    QTest::newRow("a control that asks a modal question elsewhere")
        << "asker" << 250 << QPoint() << false << false << QStringList{"asker"};
    QTest::newRow("the question's answer, which closes it")
        << "answer" << 250 << QPoint() << false << false
        << QStringList{"answer", "question closed"};
    // The dialog closes itself. The scene must log nothing, and the dialog's own log is checked at
    // the end.
    for (int gap : {100, 400})
        QTest::addRow("a window of its own that closes, %d ms", gap)
            << "dialog" << gap << QPoint() << false << false << QStringList();
}

// A double click whose first click takes away what it pressed leaves what lies beneath
// untouched; one on what stays is two clicks of it, and a row still plays.
void TestSecondClickGuard::secondClickReachesOnlyWhatTheFirstPressed()
{
    QFETCH(QString, first);
    QFETCH(int, gap);
    QFETCH(QPoint, shift);
    QFETCH(bool, dragged);
    QFETCH(bool, rightSecond);
    QFETCH(QStringList, log);
    QQuickItem *dialog = nullptr;
    QWindow *firstWindow = mWindow.get();
    QPointF at = centreOf(first);
    // The answer exists only once ask() shows the question, so its centre is read again after it
    // becomes visible.
    if (first == QLatin1String("answer")) {
        QMetaObject::invokeMethod(mScene, "ask");
        QTRY_VERIFY(mScene->findChild<QQuickItem *>(first)->isVisible());
        at = centreOf(first);
    } else if (first == QLatin1String("dialog")) {
        // Over the row, in the middle of the scene.
        mDialogWindow = std::make_unique<QQuickWindow>();
        // A 120×80 window at (240, 210) has its centre at (300, 250) on screen, which is (200,
        // 150) in the 400×300 scene window at (100, 100).
        dialog = show(*mDialogWindow, "Dialog.qml", QRect(240, 210, 120, 80));
        QVERIFY(dialog);
        firstWindow = mDialogWindow.get();
        at = QPointF(60, 40);
    }
    QVERIFY(!at.isNull());
    // The second point has to be in the main window's coordinates even when the first click was in
    // the dialog, so the conversion goes through global coordinates before the shift is added.
    const QPointF secondAt = mWindow->mapFromGlobal(firstWindow->mapToGlobal(at.toPoint())) + shift;

    RealPointer pointer;
    pointer.moveTo(firstWindow, at);
    if (dragged) {
        // The press lands 10 px left of the target, slides onto it and is released there.
        pointer.press(firstWindow, at - QPointF(10, 0));
        pointer.pause(40);
        pointer.moveTo(firstWindow, at);
        pointer.pause(40);
        pointer.release(firstWindow, at);
    } else {
        pointer.click(firstWindow, at);
    }
    pointer.pause(gap);
    if (first == QLatin1String("dialog"))
        QVERIFY(!mDialogWindow->isVisible());
    pointer.moveTo(mWindow.get(), secondAt);
    pointer.click(mWindow.get(), secondAt, rightSecond ? Qt::RightButton : Qt::LeftButton);
    // Time for anything a late event would start.
    pointer.pause(100);

    // this-> is needed because the fetched QStringList named log hides the member function.
    QCOMPARE(this->log(mScene), log);
    if (dialog)
        QCOMPARE(this->log(dialog), QStringList{"dialog"});
}

QTEST_MAIN(TestSecondClickGuard)
#include "tst_secondclickguard.moc"
