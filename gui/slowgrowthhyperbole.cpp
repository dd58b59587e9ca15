/*
 * Evaluates the hyperbola y = (b − a) / ((x0 − x)·c) + y0 and its inverse, with x0 and y0
 * recomputed from a, b and c whenever one of them changes.
 */
#include "gui/slowgrowthhyperbole.h"

#include <cmath>

namespace Gui::Qml {

SlowGrowthHyperbole::SlowGrowthHyperbole(QObject *parent)
    : SlowGrowthHyperbole(0, 0, 1, parent)
{
}

SlowGrowthHyperbole::SlowGrowthHyperbole(double a, double b, double c, QObject *parent)
    : RangeFunction(parent)
    , mA(a)
    , mB(b)
    , mC(c)
{
    // Needed before any map call, since map and reverse read only the cached x0 and y0.
    recompute();
}

double SlowGrowthHyperbole::map(double x) const
{
    return (mB - mA) / ((mX0 - x) * mC) + mY0;
}

double SlowGrowthHyperbole::reverse(double y) const
{
    return mX0 - (mB - mA) / ((y - mY0) * mC);
}

void SlowGrowthHyperbole::setA(double a)
{
    if (!differs(mA, a))
        return;
    mA = a;
    emit aChanged();
    recompute();
}

void SlowGrowthHyperbole::setB(double b)
{
    if (!differs(mB, b))
        return;
    mB = b;
    emit bChanged();
    recompute();
}

void SlowGrowthHyperbole::setC(double c)
{
    if (!differs(mC, c))
        return;
    mC = c;
    emit cChanged();
    recompute();
}

void SlowGrowthHyperbole::recompute()
{
    // With a = 0, b = 100, c = 1: d ≈ 509.90, x0 ≈ 100.99 and y0 ≈ −0.99, so map(0) = 0 and
    // map(100) = 100.
    const double d = std::sqrt(1 / mC + 25) * (mB - mA);
    mX0 = 10 * (mB - mA) / (mC * (d + 5 * mA - 5 * mB));
    mY0 = (5 * mA - d + 5 * mB) / 10;
}

} // namespace Gui::Qml
