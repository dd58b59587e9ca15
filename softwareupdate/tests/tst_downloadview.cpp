/*
 * Drives DownloadView through its show* state calls and reads back what the dialog displays,
 * finding its title, progress bar, size label and two buttons by object name. The table test
 * replays each row's list of steps on a fresh view, then compares the final title, bar value, size
 * text and button states. The other tests check the cancel and install signals under mouse and
 * keyboard, the focus handoff when the install button appears, and the window flags that strip the
 * title bar's buttons.
 */
#include "softwareupdate/downloadview.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

using SoftwareUpdate::DownloadView;

namespace {

// Snapshot of what read() finds on screen, compared field by field with a data row.
struct Shown
{
    QString title;
    int progress;
    QString sizes; // empty when the size label is hidden
    bool cancelVisible;
    bool cancelEnabled;
    bool actionVisible;
};

// Visibility is tested with isVisibleTo(&view), which asks whether a widget would be shown along
// with the view. A hidden size label is reported as empty text.
Shown read(const DownloadView &view)
{
    const auto *sizes = view.findChild<QLabel *>("progressLabel");
    const auto *cancel = view.findChild<QPushButton *>("cancelButton");
    return Shown{view.findChild<QLabel *>("titleLabel")->text(),
                 view.findChild<QProgressBar *>("progressBar")->value(),
                 sizes->isVisibleTo(&view) ? sizes->text() : QString(),
                 cancel->isVisibleTo(&view),
                 cancel->isEnabled(),
                 view.findChild<QPushButton *>("actionButton")->isVisibleTo(&view)};
}

using Step = std::function<void(DownloadView &)>;

} // namespace

// Registering Step lets QList<Step> serve as a data column, so each row carries the calls it
// replays.
Q_DECLARE_METATYPE(Step)

class TestDownloadView : public QObject
{
    Q_OBJECT
private slots:
    // The C locale keeps numbers free of group separators, so '1536 MB' reads the same on every
    // machine.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void showsEachState_data();
    void showsEachState();
    void escapeAfterCancelIsNoSecondCancel();
    void installReportsItself();
    void readyTakesTheKeyboardFromCancel();
    void titleBarHasNoWindowButtons();
};

void TestDownloadView::showsEachState_data()
{
    QTest::addColumn<bool>("cancelable");
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("progress");
    QTest::addColumn<QString>("sizes");
    QTest::addColumn<bool>("cancelVisible");
    QTest::addColumn<bool>("cancelEnabled");
    QTest::addColumn<bool>("actionVisible");

    const Step checking = [](DownloadView &v) { v.showChecking(); };
    const Step ready = [](DownloadView &v) { v.showReadyToInstall(); };
    const Step installing = [](DownloadView &v) { v.showInstalling(); };
    const auto download = [](qlonglong received, qlonglong total) {
        return Step([=](DownloadView &v) { v.showDownloadProgress(received, total); });
    };
    const auto extracting = [](int completeness) {
        return Step([=](DownloadView &v) { v.showExtracting(completeness); });
    };

    // Checking shows a full bar and no sizes.
    QTest::newRow("checking") << true << QList<Step>{checking} << "Checking for update..." << 100
                              << "" << true << true << false;
    // On a view that isn't cancelable, cancel is hidden but still enabled.
    QTest::newRow("checking, not cancelable")
        << false << QList<Step>{checking} << "Checking for update..." << 100 << "" << false << true
        << false;
    // A zero total leaves the bar at 0 and hides the size label.
    QTest::newRow("download without total")
        << true << QList<Step>{checking, download(0, 0)} << "Downloading update..." << 0 << ""
        << true << true << false;
    // 512 of 2048 bytes gives 25 percent. 2048 bytes is written as 2 kB, so a kilobyte here is
    // 1024 bytes.
    QTest::newRow("download with sizes")
        << true << QList<Step>{download(512, 2048)} << "Downloading update..." << 25
        << "512 b of 2 kB" << true << true << false;
    // 1536 << 20 and 3 << 30 bytes show as 1536 and 3072 MB, because the unit stops at megabytes.
    // Half of the total gives 50.
    QTest::newRow("download capped at megabytes")
        << true << QList<Step>{download(1536LL << 20, 3LL << 30)} << "Downloading update..." << 50
        << "1536 MB of 3072 MB" << true << true << false;
    // 300 << 10 of 4 << 20 bytes is 307200 of 4194304, or 7.3 percent, shown as 7. Even after a
    // 600 ms pause the label holds only the two sizes.
    QTest::newRow("sizes only, however long the download runs")
        << true << QList<Step>{download(0, 4 << 20), [](DownloadView &) { QTest::qWait(600); },
                               download(300 << 10, 4 << 20)}
        << "Downloading update..." << 7 << "300 kB of 4 MB" << true << true << false;
    // 2 of 3 is 66.7 percent, truncated to 66 rather than rounded.
    QTest::newRow("percentage truncated")
        << true << QList<Step>{download(2, 3)} << "Downloading update..." << 66 << "2 b of 3 b"
        << true << true << false;
    // 5000 received against a total of 4000 is out of range, so the bar keeps its earlier 25. The
    // label still updates, with 5000 bytes shown as 5 kB and 4000 as 4 kB.
    QTest::newRow("more received than total keeps the bar")
        << true << QList<Step>{download(1, 4), download(5000, 4000)} << "Downloading update..."
        << 25 << "5 kB of 4 kB" << true << true << false;
    // Extracting replaces the download title, hides the sizes and sets the bar to the given
    // percentage.
    QTest::newRow("extracting") << true << QList<Step>{download(1, 4), extracting(40)}
                                << "Extracting..." << 40 << "" << true << true << false;
    // A completeness above 100 is ignored, and the bar keeps 40.
    QTest::newRow("extracting out of range keeps the bar")
        << true << QList<Step>{extracting(40), extracting(140)} << "Extracting..." << 40 << ""
        << true << true << false;
    // showDownloadCompleted leaves an extracting view as it was.
    QTest::newRow("download completed changes nothing")
        << true << QList<Step>{extracting(30), [](DownloadView &v) { v.showDownloadCompleted(); }}
        << "Extracting..." << 30 << "" << true << true << false;
    // Ready hides cancel, even on a cancelable view, and shows the action button.
    QTest::newRow("ready hides cancel though cancelable")
        << true << QList<Step>{ready} << "Ready to Install" << 100 << "" << false << true << true;
    // A later checking state brings cancel back and hides the action button again.
    QTest::newRow("checking after ready shows cancel again")
        << true << QList<Step>{ready, checking} << "Checking for update..." << 100 << "" << true
        << true << false;
    // Installing keeps cancel visible but disables it.
    QTest::newRow("installing disables cancel")
        << true << QList<Step>{installing} << "Installing..." << 100 << "" << true << false
        << false;
    // Once installing has disabled cancel, neither checking nor a download enables it again,
    // though the title, bar and sizes still follow the last step.
    QTest::newRow("no later state enables cancel")
        << true << QList<Step>{installing, checking, download(1, 2)} << "Downloading update..."
        << 50 << "1 b of 2 b" << true << false << false;
}

void TestDownloadView::showsEachState()
{
    QFETCH(bool, cancelable);
    QFETCH(QList<Step>, steps);
    // The steps run before show, so state set while the view is hidden must still appear.
    DownloadView view(cancelable);
    for (const Step &step : steps)
        step(view);
    view.show();
    const Shown shown = read(view);
    QTEST(shown.title, "title");
    QTEST(shown.progress, "progress");
    QTEST(shown.sizes, "sizes");
    QTEST(shown.cancelVisible, "cancelVisible");
    QTEST(shown.cancelEnabled, "cancelEnabled");
    QTEST(shown.actionVisible, "actionVisible");
    // The dialog keeps a width of 420 in every state.
    QCOMPARE(view.width(), 420);
}

void TestDownloadView::escapeAfterCancelIsNoSecondCancel()
{
    DownloadView view(true);
    QSignalSpy cancel(&view, &DownloadView::cancelSelected);
    view.showChecking();
    view.show();

    // Clicking cancel reports once. An Escape right after must not report again, and the dialog
    // stays up because hiding it is left to its owner.
    QTest::mouseClick(view.findChild<QPushButton *>("cancelButton"), Qt::LeftButton);
    QTest::keyClick(&view, Qt::Key_Escape);
    QCOMPARE(cancel.count(), 1);
    QVERIFY2(view.isVisible(), "Escape leaves the dialog to its owner");

    // Hiding and showing the view again clears that guard, so the next Escape counts as a fresh
    // cancel.
    view.hide();
    view.show();
    QTest::keyClick(&view, Qt::Key_Escape);
    QCOMPARE(cancel.count(), 2);
    // A close request is also reported as a cancel and is refused, so the dialog stays on screen.
    view.close();
    QCOMPARE(cancel.count(), 3);
    QVERIFY2(view.isVisible(), "a close request leaves the dialog on screen");
}

void TestDownloadView::installReportsItself()
{
    DownloadView view(true);
    QSignalSpy install(&view, &DownloadView::installSelected);
    QSignalSpy cancel(&view, &DownloadView::cancelSelected);
    view.showReadyToInstall();
    view.show();
    // In the ready state, the action button emits installSelected.
    QTest::mouseClick(view.findChild<QPushButton *>("actionButton"), Qt::LeftButton);
    QCOMPARE(install.count(), 1);
    // Once ready, Escape no longer emits cancelSelected.
    QTest::keyClick(&view, Qt::Key_Escape);
    QCOMPARE(cancel.count(), 0);
}

// Cancel hides when the download is ready: the keyboard it had goes to Install and Relaunch,
// which draws its focus frame and takes Space.
void TestDownloadView::readyTakesTheKeyboardFromCancel()
{
    DownloadView view(true);
    QSignalSpy install(&view, &DownloadView::installSelected);
    view.showDownloadProgress(512, 2048);
    view.show();
    // Focus can only be read from an active window, so the test waits for one first.
    QVERIFY(QTest::qWaitForWindowActive(&view));
    auto *action = view.findChild<QPushButton *>("actionButton");
    // The action button's look before it has focus, for comparison once it has.
    const QImage atRest = action->grab().toImage();
    QCOMPARE(QApplication::focusWidget(), view.findChild<QPushButton *>("cancelButton"));

    view.showReadyToInstall();
    QCOMPARE(QApplication::focusWidget(), action);
    QStyleOptionButton drawn;
    drawn.initFrom(action);
    QVERIFY(drawn.state.testFlag(QStyle::State_HasFocus));
    // Having focus isn't enough: the keyboard-focus-change flag must also be set, or the focus
    // frame isn't drawn.
    QVERIFY2(drawn.state.testFlag(QStyle::State_KeyboardFocusChange), "no focus frame drawn");
    // The focus frame must change the button's pixels.
    QVERIFY(action->grab().toImage() != atRest);
    // Space on the focused button must trigger the install.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(install.count(), 1);
}

void TestDownloadView::titleBarHasNoWindowButtons()
{
    DownloadView view(true);
    // CustomizeWindowHint together with WindowTitleHint keeps a title bar while dropping the
    // default buttons. Each button hint below must then be off.
    const Qt::WindowFlags flags = view.windowFlags();
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    // A failing hint is named in hex in the message.
    for (Qt::WindowType button : {Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint,
                                  Qt::WindowMaximizeButtonHint, Qt::WindowContextHelpButtonHint,
                                  Qt::WindowSystemMenuHint})
        QVERIFY2(!flags.testFlag(button), qPrintable(QString::number(button, 16)));
}

QTEST_MAIN(TestDownloadView)
#include "tst_downloadview.moc"
