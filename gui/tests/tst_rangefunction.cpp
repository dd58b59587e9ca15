/*
 * Tests range functions that map x from 0 to 100 onto values from a to b. LinearFunc maps along a
 * straight line and SlowGrowthHyperbole along a curve shaped by c. Each is checked at sample
 * points and by reverse, which must lead back to x. The tests also check that tiny setter changes
 * are treated as noise and that the hyperbole follows new end values.
 */
#include "gui/linearfunc.h"
#include "gui/slowgrowthhyperbole.h"

#include <QtTest>

#include <memory>

using Gui::Qml::LinearFunc;
using Gui::Qml::RangeFunction;
using Gui::Qml::SlowGrowthHyperbole;

// This declaration lets a shared_ptr to the base class be a QTest data column, so both function
// types can share one table.
Q_DECLARE_METATYPE(std::shared_ptr<RangeFunction>)

class TestRangeFunction : public QObject
{
    Q_OBJECT

private slots:
    void mapAndReverse_data();
    void mapAndReverse();
    void setterIgnoresRoundingNoise_data();
    void setterIgnoresRoundingNoise();
    void hyperboleFollowsItsEnds();
};

void TestRangeFunction::mapAndReverse_data()
{
    QTest::addColumn<std::shared_ptr<RangeFunction>>("function");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");

    // For 10 to 20 at x = 25: 10 + 25/100 × (20 − 10) = 12.5.
    QTest::newRow("linear 10..20 at 25") << std::shared_ptr<RangeFunction>(new LinearFunc(10, 20))
                                         << 25.0 << 12.5;
    QTest::newRow("linear start") << std::shared_ptr<RangeFunction>(new LinearFunc(10, 20)) << 0.0
                                  << 10.0;
    QTest::newRow("linear end") << std::shared_ptr<RangeFunction>(new LinearFunc(10, 20)) << 100.0
                                << 20.0;
    // The hyperbole's expected values only need to hold to within 0.0005, so the rows give three
    // or four decimal places.
    QTest::newRow("hyperbole 0..1 c1 at 50")
        << std::shared_ptr<RangeFunction>(new SlowGrowthHyperbole(0, 1, 1)) << 50.0 << 0.0097;
    QTest::newRow("hyperbole 10..20 c3 at 50")
        << std::shared_ptr<RangeFunction>(new SlowGrowthHyperbole(10, 20, 3)) << 50.0 << 10.033;
    QTest::newRow("hyperbole 0..1 start")
        << std::shared_ptr<RangeFunction>(new SlowGrowthHyperbole(0, 1, 1)) << 0.0 << 0.0;
    QTest::newRow("hyperbole 0..1 end")
        << std::shared_ptr<RangeFunction>(new SlowGrowthHyperbole(0, 1, 1)) << 100.0 << 1.0;
}

void TestRangeFunction::mapAndReverse()
{
    QFETCH(std::shared_ptr<RangeFunction>, function);
    QFETCH(double, x);
    QFETCH(double, y);

    const double mapped = function->map(x);
    QVERIFY2(std::abs(mapped - y) < 0.0005, qPrintable(QString::number(mapped, 'g', 10)));
    // Reverse applied to the mapped value has to recover x to within 1e-6.
    QVERIFY(std::abs(function->reverse(mapped) - x) < 1e-6);
}

void TestRangeFunction::setterIgnoresRoundingNoise_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("changes");

    // The rows put the setters' noise limit somewhere between 1e-17 and 1e-15.
    QTest::newRow("1e-17 is noise") << 1e-17 << false;
    QTest::newRow("1e-15 is a change") << 1e-15 << true;
}

void TestRangeFunction::setterIgnoresRoundingNoise()
{
    QFETCH(double, value);
    QFETCH(bool, changes);

    LinearFunc linear;
    SlowGrowthHyperbole hyperbole;
    QSignalSpy linearA(&linear, &LinearFunc::aChanged);
    QSignalSpy hyperboleA(&hyperbole, &SlowGrowthHyperbole::aChanged);

    linear.setA(value);
    hyperbole.setA(value);

    QCOMPARE(linearA.count(), changes ? 1 : 0);
    // A value treated as noise leaves a at its default of 0.0 and emits no signal.
    QCOMPARE(linear.a(), changes ? value : 0.0);
    QCOMPARE(hyperboleA.count(), changes ? 1 : 0);
}

void TestRangeFunction::hyperboleFollowsItsEnds()
{
    SlowGrowthHyperbole hyperbole(0, 1, 1);

    hyperbole.setA(5);
    hyperbole.setB(25);
    hyperbole.setC(4);

    QVERIFY(std::abs(hyperbole.map(0) - 5) < 1e-9);
    QVERIFY(std::abs(hyperbole.map(100) - 25) < 1e-9);
    // Flat near the start, steep near the end.
    QVERIFY(hyperbole.map(50) - 5 < 0.05 * 20);
}

QTEST_GUILESS_MAIN(TestRangeFunction)
#include "tst_rangefunction.moc"
