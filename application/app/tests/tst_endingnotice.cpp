/*
 * Checks that an EndingNotice bound to the application shows no box until the application emits
 * waitingForEndingInstance. It then shows a visible message box titled and worded with the
 * application's name. Clicking its "dontWaitButton" or closing it marks the notice as given up and
 * hides the box, while leaving it alone changes nothing.
 */
#include "application/app/endingnotice.h"

#include "base/application.h"

#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

class TestEndingNotice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void saysSoAndGivesUpOnAnAnswer_data();
    void saysSoAndGivesUpOnAnAnswer();
};

void TestEndingNotice::initTestCase()
{
    // The title and text checks below look for this name, so it must be set before any row builds
    // a notice.
    QCoreApplication::setApplicationName(QStringLiteral("Notice Test"));
}

void TestEndingNotice::saysSoAndGivesUpOnAnAnswer_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("givenUp");
    // An empty answer touches nothing, so the box must stay visible and givenUp stay false.
    QTest::newRow("none yet") << "" << false;
    QTest::newRow("Don't Wait") << "button" << true;
    QTest::newRow("closed") << "close" << true;
}

// Nothing shows until the wait is long; then a message says what the start waits for, and
// either answer the user can give ends the wait, never a silent window left waiting.
void TestEndingNotice::saysSoAndGivesUpOnAnAnswer()
{
    QFETCH(QString, answer);
    QFETCH(bool, givenUp);
    auto *application = Base::Application::instance();
    AppUtils::EndingNotice notice(*application);
    // No box exists before the signal, so a quick ending never shows anything.
    QCOMPARE(notice.box(), nullptr);

    emit application->waitingForEndingInstance();
    QMessageBox *box = notice.box();
    QVERIFY(box);
    QVERIFY(box->isVisible());
    QCOMPARE(box->windowTitle(), QStringLiteral("Notice Test is still closing"));
    QVERIFY(box->text().contains(QLatin1String("Notice Test")));

    // The button is looked up by object name, so that name is part of what this row checks.
    if (answer == QLatin1String("button"))
        box->findChild<QPushButton *>(QStringLiteral("dontWaitButton"))->click();
    else if (answer == QLatin1String("close"))
        box->close();
    QCOMPARE(notice.givenUp(), givenUp);
    QCOMPARE(box->isVisible(), !givenUp);
}

int main(int argc, char **argv)
{
    // Built here instead of through QTEST_MAIN, because Base::Application::instance() must return
    // this object for every row.
    Base::Application app(argc, argv);
    TestEndingNotice test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_endingnotice.moc"
