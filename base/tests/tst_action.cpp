/*
 * Tests Base::Action: trigger calls the handler only while the action is enabled, and calls it
 * before triggered is emitted; triggered follows each enabled trigger, with or without a handler.
 * enabledChanged is emitted only when the value really changes.
 */
#include "base/action.h"

#include <QtTest>

class TestAction : public QObject
{
    Q_OBJECT

private slots:
    void trigger_data();
    void trigger();
    void enabledChangesOnlyOnRealChange();
};

void TestAction::trigger_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("withHandler");
    QTest::addColumn<int>("calls");

    QTest::newRow("enabled with handler") << true << true << 1;
    QTest::newRow("enabled without handler") << true << false << 0;
    QTest::newRow("disabled with handler") << false << true << 0;
}

void TestAction::trigger()
{
    QFETCH(bool, enabled);
    QFETCH(bool, withHandler);
    QFETCH(int, calls);

    Base::Action action;
    action.setEnabled(enabled);
    int handled = 0;
    bool handlerRanFirst = false;
    QSignalSpy triggered(&action, &Base::Action::triggered);
    if (withHandler)
        action.setHandler([&] {
            ++handled;
            // The spy is still empty while the handler runs only if the handler runs before
            // triggered is emitted.
            handlerRanFirst = triggered.isEmpty();
        });

    action.trigger();

    QCOMPARE(handled, calls);
    QCOMPARE(handlerRanFirst, calls > 0);
    // Emitted on each enabled trigger, whether or not a handler is set.
    QCOMPARE(triggered.count(), enabled ? 1 : 0);
}

void TestAction::enabledChangesOnlyOnRealChange()
{
    Base::Action action;
    QSignalSpy spy(&action, &Base::Action::enabledChanged);
    QVERIFY(action.isEnabled());

    // Enabled by default, so setting it true again emits nothing.
    action.setEnabled(true);
    QCOMPARE(spy.count(), 0);

    action.setEnabled(false);
    QCOMPARE(spy.count(), 1);
    // Read through the Qt property system, so the property reflects the new value as well.
    QVERIFY(!action.property("enabled").toBool());
}

QTEST_GUILESS_MAIN(TestAction)
#include "tst_action.moc"
