/*
 * Unit tests for PropertyBinding, which ties a property of a target object to a property of a
 * source object. Holder announces changes through a NOTIFY signal and counts every write,
 * including writes that change nothing. ReportingHolder has no notify signal and reports through
 * NotifyObject instead. Doubling converts values in both directions. The tests check the copy made
 * on construction in each mode, propagation in each direction, the single write-back in two-way
 * mode, converter refusal, an unknown property name and a source destroyed while it is still
 * bound.
 */
#include "base/propertybinding.h"

#include "base/notifyobject.h"
#include "base/propertyvalueconverter.h"

#include <QtTest>

using Base::PropertyBinding;

namespace {

// A value holder with a notify signal that counts the writes it receives.
class Holder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int value READ value WRITE setValue NOTIFY valueChanged)
public:
    explicit Holder(int value) : mValue(value) {}
    int value() const { return mValue; }
    void setValue(int value)
    {
        // Counted before the equality check, so writing the current value still counts; the tests
        // use this to see writes that change nothing.
        ++writes;
        if (mValue == value)
            return;
        mValue = value;
        emit valueChanged();
    }
    int writes = 0;

signals:
    void valueChanged();

private:
    int mValue;
};

// The same without a notify signal: it reports through NotifyObject.
class ReportingHolder : public Base::NotifyObject
{
    Q_OBJECT
    Q_PROPERTY(int value READ value WRITE setValue)
public:
    explicit ReportingHolder(int value) : mValue(value) {}
    int value() const { return mValue; }
    void setValue(int value)
    {
        if (mValue == value)
            return;
        mValue = value;
        // Only this call reports the change, because the property declares no NOTIFY signal;
        // notifyObjectSource expects the report to reach the binding.
        notifyPropertyChanged(QStringLiteral("value"), value);
    }

private:
    int mValue;
};

// Doubles on the way to the target, halves on the way back, and refuses odd targets.
class Doubling : public Base::PropertyValueConverter
{
public:
    QVariant convert(QObject *, const QString &, const QVariant &value) override
    {
        return value.toInt() * 2;
    }
    QVariant convertBack(QObject *, const QString &, const QVariant &value) override
    {
        // An odd target value yields an invalid QVariant; the converter test expects the binding
        // to leave the source unwritten then, so 11 causes no write while 10 writes 5.
        return value.toInt() % 2 ? QVariant() : QVariant(value.toInt() / 2);
    }
};

} // namespace

class TestPropertyBinding : public QObject
{
    Q_OBJECT

private slots:
    void directions_data();
    void directions();
    void twoWayWritesBackOnce();
    void notifyObjectSource();
    void converter();
    void missingPropertyWritesNothing();
    void resetsWhenSourceDies();
};

void TestPropertyBinding::directions_data()
{
    QTest::addColumn<PropertyBinding::Mode>("mode");
    QTest::addColumn<int>("sourceAtStart");
    QTest::addColumn<int>("targetAtStart");
    QTest::addColumn<int>("sourceAfterTargetChange");
    QTest::addColumn<int>("targetAfterSourceChange");

    // Source starts at 1, target at 2; then the target is set to 5, then the source to 7.
    QTest::newRow("TwoWay") << PropertyBinding::TwoWay << 1 << 1 << 5 << 7;
    // One-way copies the source's 1 to the target at start, and the target's later 5 never reaches
    // the source.
    QTest::newRow("OneWay") << PropertyBinding::OneWay << 1 << 1 << 1 << 7;
    // Here the target's 2 is copied to the source at start, and the source's later 7 never reaches
    // the target, which keeps 5.
    QTest::newRow("OneWayToSource") << PropertyBinding::OneWayToSource << 2 << 2 << 5 << 5;
}

void TestPropertyBinding::directions()
{
    QFETCH(PropertyBinding::Mode, mode);
    QFETCH(int, sourceAtStart);
    QFETCH(int, targetAtStart);
    QFETCH(int, sourceAfterTargetChange);
    QFETCH(int, targetAfterSourceChange);

    Holder source(1);
    Holder target(2);
    // The arguments run target, its property, source, its property, mode; the constructor already
    // makes the initial copy checked below.
    PropertyBinding binding(&target, QStringLiteral("value"), &source, QStringLiteral("value"), mode);
    QCOMPARE(source.value(), sourceAtStart);
    QCOMPARE(target.value(), targetAtStart);

    target.setValue(5);
    QCOMPARE(source.value(), sourceAfterTargetChange);

    source.setValue(7);
    QCOMPARE(target.value(), targetAfterSourceChange);
}

void TestPropertyBinding::twoWayWritesBackOnce()
{
    Holder source(1);
    Holder target(1);
    PropertyBinding binding(&target, QStringLiteral("value"), &source, QStringLiteral("value"),
                            PropertyBinding::TwoWay);
    // Zeroed after construction so that the writes of the initial copy are not counted.
    source.writes = target.writes = 0;
    QSignalSpy targetChanges(&target, &Holder::valueChanged);

    target.setValue(3);

    QCOMPARE(source.value(), 3);
    QCOMPARE(source.writes, 1);
    QCOMPARE(target.writes, 2); // the user's change and one write back
    // The write-back carries the value the target already holds, so it emits nothing and the spy
    // sees only the user's change.
    QCOMPARE(targetChanges.count(), 1);
    QVERIFY(!target.signalsBlocked());
}

void TestPropertyBinding::notifyObjectSource()
{
    ReportingHolder source(1);
    Holder target(0);
    PropertyBinding binding(&target, QStringLiteral("value"), &source, QStringLiteral("value"),
                            PropertyBinding::TwoWay);
    QCOMPARE(target.value(), 1);

    source.setValue(4);
    QCOMPARE(target.value(), 4);

    target.setValue(6);
    QCOMPARE(source.value(), 6);
}

void TestPropertyBinding::converter()
{
    Holder source(3);
    Holder target(0);
    Doubling doubling;
    PropertyBinding binding(&target, QStringLiteral("value"), &source, QStringLiteral("value"),
                            PropertyBinding::TwoWay, &doubling);
    QCOMPARE(target.value(), 6);

    target.setValue(10);
    QCOMPARE(source.value(), 5);

    source.writes = 0;
    target.setValue(11);
    QCOMPARE(source.writes, 0);
    QCOMPARE(source.value(), 5);
}

void TestPropertyBinding::missingPropertyWritesNothing()
{
    Holder source(3);
    Holder target(0);
    // Holder declares no property by this name; QObject::setProperty with an undeclared name would
    // add a dynamic property, which the last check rules out.
    PropertyBinding binding(&target, QStringLiteral("value"), &source, QStringLiteral("missing"),
                            PropertyBinding::TwoWay);
    target.setValue(8);

    QCOMPARE(target.value(), 8);
    QCOMPARE(source.writes, 0);
    QVERIFY(source.dynamicPropertyNames().isEmpty());
}

void TestPropertyBinding::resetsWhenSourceDies()
{
    auto source = std::make_unique<Holder>(1);
    Holder target(0);
    PropertyBinding binding(&target, QStringLiteral("value"), source.get(), QStringLiteral("value"),
                            PropertyBinding::TwoWay);
    QCOMPARE(target.value(), 1);

    // Destroys the source while the binding still names it.
    source.reset();
    target.setValue(9); // would write through a dangling source if still bound

    QCOMPARE(target.value(), 9);
    QVERIFY(!target.signalsBlocked());
}

QTEST_GUILESS_MAIN(TestPropertyBinding)
#include "tst_propertybinding.moc"
