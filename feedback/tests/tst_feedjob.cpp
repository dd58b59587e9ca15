#include "feedback/feedjob.h"

#include <QtTest>

#include <memory>
#include <new>
#include <stdexcept>

class TestFeedJob : public QObject
{
    Q_OBJECT

private slots:
    void results_data();
    void results();
    void droppedWithItsOwner();
};

void TestFeedJob::results_data()
{
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("delivered");
    QTest::newRow("returns") << "value" << "value";
    // Both once came out of the future's result and ended the application.
    QTest::newRow("memory runs out") << "bad_alloc" << "refused";
    QTest::newRow("throws something else") << "runtime_error" << "refused";
}

void TestFeedJob::results()
{
    QFETCH(QString, outcome);
    QFETCH(QString, delivered);
    QObject owner;
    QStringList got;
    Feedback::runFeedJob(
        &owner,
        [outcome] {
            if (outcome == QLatin1String("bad_alloc"))
                throw std::bad_alloc();
            if (outcome == QLatin1String("runtime_error"))
                throw std::runtime_error("parser failed");
            return outcome;
        },
        QStringLiteral("refused"), [&got](const QString &result) { got << result; });
    QTRY_COMPARE(got, QStringList{delivered});
}

void TestFeedJob::droppedWithItsOwner()
{
    auto owner = std::make_unique<QObject>();
    QSemaphore started;
    QSemaphore finish;
    bool called = false;
    Feedback::runFeedJob(
        owner.get(),
        [&] {
            started.release();
            finish.acquire();
            return 1;
        },
        0, [&called](int) { called = true; });
    started.acquire();
    owner.reset();
    finish.release();
    QVERIFY(QThreadPool::globalInstance()->waitForDone(5000));
    QCoreApplication::processEvents();
    QVERIFY(!called);
}

QTEST_GUILESS_MAIN(TestFeedJob)
#include "tst_feedjob.moc"
