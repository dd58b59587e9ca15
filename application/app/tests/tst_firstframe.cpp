/*
 * Checks AppUtils::afterFirstFrame, which runs a callback once, a delay after the start's first
 * frame. It counts from the first frame of a window marked as the main window, or from the showing
 * of an agreement view. An unmarked window or no window at all must never start it. Each row first
 * waits past the delay with no window, so a timer counted from the call itself would be caught. A
 * shared vector records the clock reading of every run.
 */
#include "application/app/firstframe.h"

#include "application/app/agreementview.h"
#include "gui/dialog.h"

#include <QElapsedTimer>
#include <QQuickWindow>
#include <QTemporaryFile>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// Every wait is a multiple of this: twice it before any window, three times where nothing may run.
constexpr int DelayMs = 300;

enum class Shown { MainWindow, Agreement, OtherWindow, Nothing };

} // namespace

// Lets Shown be a QTest data column.
Q_DECLARE_METATYPE(Shown)

class TestFirstFrame : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void countsFromTheFirstFrame_data();
    void countsFromTheFirstFrame();
};

void TestFirstFrame::initTestCase()
{
    // Offscreen has no OpenGL.
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
}

void TestFirstFrame::countsFromTheFirstFrame_data()
{
    QTest::addColumn<Shown>("shown");
    QTest::addColumn<bool>("runs");

    QTest::newRow("main window") << Shown::MainWindow << true;
    QTest::newRow("agreement") << Shown::Agreement << true;
    // An update dialog or the installer's window is no start of the application.
    QTest::newRow("other window") << Shown::OtherWindow << false;
    // A second start that hands over.
    QTest::newRow("nothing") << Shown::Nothing << false;
}

// A start slower than the delay: nothing runs before the first frame, and then only the delay
// after it, once.
void TestFirstFrame::countsFromTheFirstFrame()
{
    QFETCH(Shown, shown);
    QFETCH(bool, runs);
    QElapsedTimer clock;
    clock.start();
    // Shared: a watch that saw nothing stays until the application goes, past this row.
    auto ranAt = std::make_shared<QVector<qint64>>();
    // The callback holds its own copy of the started clock, so its readings share the test's zero.
    AppUtils::afterFirstFrame(DelayMs, [ranAt, clock] { *ranAt << clock.elapsed(); });

    // Twice the delay with no window: a timer started at the call would already have run by now.
    QTest::qWait(2 * DelayMs);
    QVERIFY(ranAt->isEmpty());

    QTemporaryFile text;
    QVERIFY(text.open());
    text.write("The terms.");
    text.close();
    std::unique_ptr<Agreement::AgreementView> agreement;
    std::unique_ptr<QQuickWindow> window;
    // Atomic because the frameSwapped handler is connected directly and can run on the scene
    // graph's render thread.
    std::atomic<qint64> firstFrameAt{-1};
    qint64 shownAt = -1;
    if (shown == Shown::Agreement) {
        agreement = std::make_unique<Agreement::AgreementView>(text.fileName());
        shownAt = clock.elapsed();
        agreement->show();
        QVERIFY(QTest::qWaitForWindowExposed(agreement.get()));
    } else if (shown != Shown::Nothing) {
        window = std::make_unique<QQuickWindow>();
        if (shown == Shown::MainWindow)
            window->setProperty(Mvvm::Qml::Dialog::kDialogTypeProperty,
                                int(Mvvm::Qml::Dialog::MainWindow));
        connect(window.get(), &QQuickWindow::frameSwapped, this,
                [&] {
                    qint64 none = -1;
                    // Exchanging only from -1 keeps the first frame's time; later swaps find it
                    // set and leave it.
                    firstFrameAt.compare_exchange_strong(none, clock.elapsed());
                },
                Qt::DirectConnection);
        window->resize(120, 80);
        shownAt = clock.elapsed();
        window->show();
        QTRY_VERIFY(firstFrameAt >= 0);
    }

    // These rows wait three delays after showing, well past when a wrongly started timer would
    // fire.
    if (!runs) {
        QTest::qWait(3 * DelayMs);
        QVERIFY(ranAt->isEmpty());
        return;
    }
    // Up to 10 s for the one run, to allow for slow rendering.
    QTRY_COMPARE_WITH_TIMEOUT(ranAt->size(), 1, 10000);
    // The agreement view has no frame hook, so the time just before show() stands in for its first
    // frame. Being earlier, it makes the check no stricter.
    const qint64 from = shown == Shown::MainWindow ? firstFrameAt.load() : shownAt;
    // For example, a first frame at 700 ms and a run at 1010 ms give 310 and pass, while a run at
    // 950 ms gives 250 and fails.
    QVERIFY2(ranAt->first() - from >= DelayMs,
             qPrintable(QStringLiteral("ran %1 ms after the first frame")
                            .arg(ranAt->first() - from)));
    // Later frames change nothing.
    if (window)
        window->update();
    // Another two delays after a fresh frame, and the count must still be one.
    QTest::qWait(2 * DelayMs);
    QCOMPARE(ranAt->size(), 1);
}

QTEST_MAIN(TestFirstFrame)
#include "tst_firstframe.moc"
