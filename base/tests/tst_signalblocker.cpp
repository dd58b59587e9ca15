/*
 * Tests that SignalBlocker silences an object's signals for the blocker's scope, starting from
 * either a blocked or an unblocked state.
 */
#include "base/signalblocker.h"

#include <QtTest>

class TestSignalBlocker : public QObject
{
    Q_OBJECT

private slots:
    void blocksForItsScope_data();
    void blocksForItsScope();
};

void TestSignalBlocker::blocksForItsScope_data()
{
    QTest::addColumn<bool>("blockedBefore");
    QTest::newRow("unblocked") << false;
    QTest::newRow("already blocked") << true;
}

void TestSignalBlocker::blocksForItsScope()
{
    QFETCH(bool, blockedBefore);
    QObject object;
    object.blockSignals(blockedBefore);
    QSignalSpy spy(&object, &QObject::objectNameChanged);
    {
        Base::SignalBlocker blocker(&object);
        object.setObjectName(QStringLiteral("silent"));
        // setObjectName emits objectNameChanged, so a count of zero proves the blocker is in
        // effect.
        QCOMPARE(spy.count(), 0);
    }
    // Always unblocked afterwards, whatever the state before.
    object.setObjectName(QStringLiteral("heard"));
    QCOMPARE(spy.count(), 1);
}

QTEST_GUILESS_MAIN(TestSignalBlocker)
#include "tst_signalblocker.moc"
