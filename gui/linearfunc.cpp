/*
 * Maps a 0..100 position onto the range from a to b and back again. Each setter emits only when
 * the value really changes.
 */
#include "gui/linearfunc.h"

namespace Gui::Qml {

LinearFunc::LinearFunc(QObject *parent)
    : RangeFunction(parent)
{
}

LinearFunc::LinearFunc(double a, double b, QObject *parent)
    : RangeFunction(parent)
    , mA(a)
    , mB(b)
{
}

double LinearFunc::map(double x) const
{
    return x * (mB - mA) / 100 + mA;
}

double LinearFunc::reverse(double y) const
{
    // This is the inverse of map. With a = 10 and b = 30, map(25) = 25 * 20 / 100 + 10 = 15, and
    // reverse(15) = 5 * 100 / 20 = 25.
    return (y - mA) * 100 / (mB - mA);
}

void LinearFunc::setA(double a)
{
    // The assignment and the signal are skipped when differs reports the two values as equal.
    if (!differs(mA, a))
        return;
    mA = a;
    emit aChanged();
}

void LinearFunc::setB(double b)
{
    if (!differs(mB, b))
        return;
    mB = b;
    emit bChanged();
}

} // namespace Gui::Qml
