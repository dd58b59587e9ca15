/*
 * Tests RangeModel, a two-handle range from 0 to 100, and SliderModel, a single value between a
 * minimum and a maximum. Range handles are clamped to the ends and read back rounded: to whole
 * numbers, or to two places when decimals are on. A range counts as set only when a handle is
 * clear of its end, and reset signals every property. Slider rows move the ends and check that the
 * value is pulled inside them with one valueChanged.
 */
#include "gui/rangemodel.h"

#include "gui/slidermodel.h"

#include <QtTest>

using Gui::RangeModel;
using Gui::SliderModel;

class TestRangeModel : public QObject
{
    Q_OBJECT

private slots:
    void handlesReadRounded();
    void handles_data();
    void handles();
    void resetAlwaysSignals();
    void sliderEndsPullTheValue_data();
    void sliderEndsPullTheValue();
};

void TestRangeModel::handlesReadRounded()
{
    // The second flag is the decimals switch that the handles rows vary. Here it is off, so
    // handles read as whole numbers.
    RangeModel range(true, false, nullptr, 0, 100);
    QSignalSpy left(&range, &RangeModel::leftValueChanged);

    range.setLeftValue(10.4);
    range.setRightValue(89.2);
    // The reads are rounded, while bounds() keeps the stored value.
    QCOMPARE(range.leftValue(), 10.0);
    QCOMPARE(range.rightValue(), 90.0);
    QVERIFY(range.isSet());

    // Without decimals, a 0.05 move is ignored. There is no second signal, and bounds() still
    // holds 10.4 from the first set.
    range.setLeftValue(10.45);
    QCOMPARE(left.count(), 1);
    QCOMPARE(range.bounds().first, std::optional<double>(10.4));
}

void TestRangeModel::handles_data()
{
    QTest::addColumn<bool>("decimals");
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("right");
    QTest::addColumn<double>("readLeft");
    QTest::addColumn<double>("readRight");
    QTest::addColumn<bool>("set");

    // Out-of-range handles are clamped, and a handle sitting at its end does not count as set.
    QTest::newRow("below min stores min") << false << -5.0 << 100.0 << 0.0 << 100.0 << false;
    QTest::newRow("above max stores max") << false << 0.0 << 130.0 << 0.0 << 100.0 << false;
    // 0.05 and 99.95 are within a tenth of the ends, so they read as the ends and the range is not
    // set.
    QTest::newRow("within a tenth of the ends is unset")
        << false << 0.05 << 99.95 << 0.0 << 100.0 << false;
    // With decimals on, 12.345 reads as 12.35 and 67.891 as 67.89.
    QTest::newRow("decimals read to two places") << true << 12.345 << 67.891 << 12.35 << 67.89
                                                 << true;
    // With decimals on, the same 0.05 move that is ignored without them becomes a real, set
    // handle.
    QTest::newRow("decimals see small moves") << true << 0.05 << 100.0 << 0.05 << 100.0 << true;
}

void TestRangeModel::handles()
{
    QFETCH(bool, decimals);
    QFETCH(double, left);
    QFETCH(double, right);
    QFETCH(double, readLeft);
    QFETCH(double, readRight);
    QFETCH(bool, set);
    RangeModel range(true, decimals, nullptr, 0, 100);

    range.setValues(left, right);

    QCOMPARE(range.leftValue(), readLeft);
    QCOMPARE(range.rightValue(), readRight);
    QCOMPARE(range.isSet(), set);
}

void TestRangeModel::resetAlwaysSignals()
{
    RangeModel range(true, false, nullptr, 0, 100);
    QSignalSpy left(&range, &RangeModel::leftValueChanged);
    QSignalSpy right(&range, &RangeModel::rightValueChanged);
    QSignalSpy set(&range, &RangeModel::setChanged);

    // Reset fires all three signals even on a fresh model where nothing has changed.
    range.reset();

    QCOMPARE(left.count(), 1);
    QCOMPARE(right.count(), 1);
    QCOMPARE(set.count(), 1);
}

void TestRangeModel::sliderEndsPullTheValue_data()
{
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("valueSignals");

    // Raising the minimum to 7 lifts the value from 5 to 7 with exactly one signal.
    QTest::newRow("raised minimum lifts the value") << 7.0 << 10.0 << 7.0 << 1;
    QTest::newRow("lowered maximum lowers the value") << 0.0 << 3.0 << 3.0 << 1;
    QTest::newRow("ends around the value leave it") << 1.0 << 9.0 << 5.0 << 0;
    // A 0.05 shift of the minimum counts as no change, so the value stays at 5.
    QTest::newRow("tiny move of an end is ignored") << 0.05 << 10.0 << 5.0 << 0;
}

void TestRangeModel::sliderEndsPullTheValue()
{
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, value);
    QFETCH(int, valueSignals);
    // The rows treat this as a slider from 0 to 10 holding 5.
    SliderModel slider(nullptr, 0, 10, 5);
    QSignalSpy changed(&slider, &SliderModel::valueChanged);

    slider.setMin(min);
    slider.setMax(max);

    QCOMPARE(slider.value(), value);
    QCOMPARE(changed.count(), valueSignals);
}

QTEST_GUILESS_MAIN(TestRangeModel)
#include "tst_rangemodel.moc"
