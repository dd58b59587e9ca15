#include "base/application.h"

#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QtTest>

// The moment a quit is decided, which work that would hold the process's end listens for.
class TestApplicationQuit : public QObject
{
    Q_OBJECT
private slots:
    void decisionComesBeforeTheLoopEnds_data();
    void decisionComesBeforeTheLoopEnds();
};

void TestApplicationQuit::decisionComesBeforeTheLoopEnds_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("loopRunning");

    QTest::newRow("the application's quit") << "quit" << true;
    QTest::newRow("the last window closed") << "last window" << true;
    // Decided elsewhere: known when the loop has ended, before the teardown.
    QTest::newRow("Qt's quit") << "qt quit" << false;
}

void TestApplicationQuit::decisionComesBeforeTheLoopEnds()
{
    QFETCH(QString, how);
    QFETCH(bool, loopRunning);

    QWindow window;
    window.resize(100, 100);
    window.show();
    // The loop levels at which each decision came.
    QList<int> decisions;
    QObject context;
    connect(Base::Application::instance(), &Base::Application::quitDecided, &context,
            [&decisions] { decisions << QThread::currentThread()->loopLevel(); });
    QTimer::singleShot(0, &context, [&how, &window] {
        if (how == "quit")
            Base::Application::quit();
        else if (how == "last window")
            window.close();
        else
            QCoreApplication::quit();
    });
    QCoreApplication::exec();

    QVERIFY(!decisions.isEmpty());
    QCOMPARE(decisions.first() > 0, loopRunning);
}

int main(int argc, char **argv)
{
    Base::Application app(argc, argv);
    TestApplicationQuit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_applicationquit.moc"
