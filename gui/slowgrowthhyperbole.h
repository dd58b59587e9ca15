#pragma once

#include "gui/rangefunction.h"

namespace Gui::Qml {

// A hyperbola through map(0) = a and map(100) = b that stays flat near a for most of the
// scale and rises steeply towards b; a larger c makes the rise later and steeper.
class SlowGrowthHyperbole : public RangeFunction
{
    Q_OBJECT
    Q_PROPERTY(double a READ a WRITE setA NOTIFY aChanged)
    Q_PROPERTY(double b READ b WRITE setB NOTIFY bChanged)
    Q_PROPERTY(double c READ c WRITE setC NOTIFY cChanged)
public:
    explicit SlowGrowthHyperbole(QObject *parent = nullptr);
    SlowGrowthHyperbole(double a, double b, double c, QObject *parent = nullptr);

    [[nodiscard]] double map(double x) const override;
    [[nodiscard]] double reverse(double y) const override;

    [[nodiscard]] double a() const { return mA; }
    [[nodiscard]] double b() const { return mB; }
    [[nodiscard]] double c() const { return mC; }
    // Each emits its signal before the curve is recomputed, so a handler that maps at once
    // still sees the old curve.
    void setA(double a);
    void setB(double b);
    void setC(double c);

signals:
    void aChanged();
    void bChanged();
    void cChanged();

private:
    void recompute();

    double mA = 0;
    double mB = 0;
    double mC = 1;
    double mX0 = 0;
    double mY0 = 0;
};

} // namespace Gui::Qml
