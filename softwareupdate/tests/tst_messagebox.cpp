/*
 * Checks the update-notice helpers. showMessageBox must report, through its callback, the index of
 * the button that closed the notice, and show the title, texts, buttons and default button that
 * the test expects. The notice must also be gone once it has been answered. placeOverMainWindow
 * moves a widget only on its first call. A notice still open when the event loop ends is destroyed
 * without its callback running. NoticeAnswer is given the button text or "Escape" to press, and
 * its notices list is read afterwards.
 */
#include "softwareupdate/messagebox.h"

#include "softwareupdate/tests/noticeanswer.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtTest>

using SoftwareUpdateTesting::NoticeAnswer;

class TestMessageBox : public QObject
{
    Q_OBJECT
private slots:
    void returnsTheClosingButton_data();
    void returnsTheClosingButton();
    void placesOnce();
    // Last: it ends the application's event loop.
    void openNoticeGoesWithTheEventLoop();
};

void TestMessageBox::returnsTheClosingButton_data()
{
    QTest::addColumn<QString>("buttonText");
    QTest::addColumn<QString>("press"); // a button's text, or "Escape"
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<int>("result");

    // An empty buttonText gives a single OK button, so pressing OK and pressing Escape both give
    // index 0.
    QTest::newRow("OK alone") << ""
                              << "OK" << QStringList{"OK"} << 0;
    QTest::newRow("Escape on OK alone") << ""
                                        << "Escape" << QStringList{"OK"} << 0;
    // With an action button, its text comes first as index 0, and Close is index 1; Escape also
    // gives 1.
    QTest::newRow("action button") << "View Site"
                                   << "View Site" << QStringList{"View Site", "Close"} << 0;
    QTest::newRow("Close") << "View Site"
                           << "Close" << QStringList{"View Site", "Close"} << 1;
    QTest::newRow("Escape is Close") << "View Site"
                                     << "Escape" << QStringList{"View Site", "Close"} << 1;
}

void TestMessageBox::returnsTheClosingButton()
{
    QFETCH(QString, buttonText);
    QFETCH(QString, press);
    QFETCH(QStringList, buttons);
    QFETCH(int, result);

    // Created before showMessageBox, so it is already in place when the notice appears.
    NoticeAnswer answer(press);
    QList<int> answers;
    SoftwareUpdate::showMessageBox("Text", "Details", buttonText,
                                   [&answers](int button) { answers << button; });
    // Spins the event loop until the callback has run once with the expected index; a second call
    // would lengthen the list and fail the comparison.
    QTRY_COMPARE(answers, QList<int>{result});
    QCOMPARE(answer.notices.size(), 1);
    const auto &notice = answer.notices.first();
    QCOMPARE(notice.title, QString("Software Update"));
    QCOMPARE(notice.text, QString("Text"));
    QCOMPARE(notice.informativeText, QString("Details"));
    QCOMPARE(notice.buttons, buttons);
    // The first listed button is expected as the default in every row, whether OK or the action
    // button.
    QCOMPARE(notice.defaultButton, buttons.first());
    // Runs pending deferred deletions by hand, so a notice deleted on closing is really gone
    // before the top-level widgets are scanned.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget *widget : QApplication::topLevelWidgets())
        QVERIFY2(!qobject_cast<QMessageBox *>(widget), "the notice outlived its answer");
}

void TestMessageBox::placesOnce()
{
    // A visible, active window is set up first, so there is a main window to place the dialog
    // over.
    QWidget window;
    window.setGeometry(100, 100, 800, 600);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QWidget dialog;
    dialog.resize(200, 100);
    SoftwareUpdate::placeOverMainWindow(&dialog);
    const QPoint centred = dialog.pos();
    // A widget that has never been shown sits at the origin, so any other position shows that the
    // call moved it.
    QVERIFY(centred != QPoint(0, 0));
    QCOMPARE(dialog.property("isPlacedOverMainWindow"), QVariant(true));

    // Moved by hand after the first placement, the dialog has to stay at 5,5, because a marked
    // widget is not placed again.
    dialog.move(5, 5);
    SoftwareUpdate::placeOverMainWindow(&dialog);
    QCOMPARE(dialog.pos(), QPoint(5, 5));
}

void TestMessageBox::openNoticeGoesWithTheEventLoop()
{
    bool answered = false;
    SoftwareUpdate::showMessageBox("Text", "Details", "View Site",
                                   [&answered](int) { answered = true; });
    // QPointer becomes null when the box is destroyed, which is how the check after exec sees it
    // go.
    QPointer<QMessageBox> box;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *notice = qobject_cast<QMessageBox *>(widget))
            box = notice;
    }
    QVERIFY(box);
    // A zero-delay quit lets exec start and return almost at once, with the notice still
    // unanswered.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    QVERIFY2(!box, "the notice outlived the event loop");
    // The loop's end destroying the notice must not be reported as an answer.
    QVERIFY(!answered);
}

QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
