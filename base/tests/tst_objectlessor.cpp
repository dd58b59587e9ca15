/*
 * Tests ObjectLessor, which lends one QObject to one IObjectLessee at a time. A new lease asks the
 * current holder to give the object up through revokeLease, and fails if the holder refuses.
 * release affects only the current holder, and a lessor whose object is destroyed lends nothing.
 */
#include "base/objectlessor.h"

#include "base/objectlessee.h"

#include <QtTest>

namespace {

// Holds what it was lent and gives it back when allowed to.
class Lessee : public Base::IObjectLessee
{
public:
    explicit Lessee(bool yields = true) : yields(yields) {}

    // Counts every revoke request and gives the object back only when asked by the lessor it holds
    // from and when allowed to yield.
    bool revokeLease(Base::ObjectLessor *lessor) override
    {
        ++revokes;
        if (lessor != from || !yields)
            return false;
        held = nullptr;
        from = nullptr;
        return true;
    }
    void take(Base::ObjectLessor &lessor)
    {
        held = lessor.lease(this);
        // The lessor is recorded only when a lease succeeds, so a failed take leaves nothing to
        // revoke.
        from = held ? &lessor : nullptr;
    }

    bool yields;
    int revokes = 0;
    QObject *held = nullptr;
    Base::ObjectLessor *from = nullptr;
};

} // namespace

class TestObjectLessor : public QObject
{
    Q_OBJECT

private slots:
    void handOver_data();
    void handOver();
    void releaseByNonHolderChangesNothing();
    void releaseByHolderFreesObject();
    void objectGone();
};

void TestObjectLessor::handOver_data()
{
    QTest::addColumn<bool>("firstYields");
    QTest::newRow("holder gives back") << true;
    QTest::newRow("holder refuses") << false;
}

void TestObjectLessor::handOver()
{
    QFETCH(bool, firstYields);
    QObject player;
    Base::ObjectLessor lessor(&player);
    Lessee a(firstYields);
    Lessee b;
    a.take(lessor);
    QCOMPARE(a.held, &player);

    b.take(lessor);

    // The holder is asked exactly once either way, and b gets the object only when a yields.
    QCOMPARE(a.revokes, 1);
    QCOMPARE(b.held, firstYields ? &player : nullptr);
    QCOMPARE(a.held, firstYields ? nullptr : &player);
}

void TestObjectLessor::releaseByNonHolderChangesNothing()
{
    QObject player;
    Base::ObjectLessor lessor(&player);
    Lessee a(false);
    Lessee b;
    a.take(lessor);

    // Releasing for a lessee that holds nothing asks no one to give up the object.
    lessor.release(&b);

    QCOMPARE(a.revokes, 0);
    QCOMPARE(b.revokes, 0);
    // a still holds it: a new lessee must ask a, who refuses.
    Lessee c;
    c.take(lessor);
    QCOMPARE(c.held, nullptr);
    QCOMPARE(a.held, &player);
}

void TestObjectLessor::releaseByHolderFreesObject()
{
    QObject player;
    Base::ObjectLessor lessor(&player);
    Lessee a;
    a.take(lessor);

    lessor.release(&a);
    QCOMPARE(a.held, nullptr);

    Lessee b;
    b.take(lessor);
    QCOMPARE(b.held, &player);
    // One revoke in total: release asked a to give the object up, and b's lease then found no
    // holder to ask.
    QCOMPARE(a.revokes, 1);
}

void TestObjectLessor::objectGone()
{
    auto player = std::make_unique<QObject>();
    Base::ObjectLessor lessor(player.get());
    player.reset();
    Lessee a;

    a.take(lessor);

    // Once the lent object is destroyed, the lessor lends nothing.
    QCOMPARE(a.held, nullptr);
}

QTEST_GUILESS_MAIN(TestObjectLessor)
#include "tst_objectlessor.moc"
