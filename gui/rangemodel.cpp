/*
 * Keeps the two handle positions of a range slider unrounded and rounds them only when read; the
 * setters compare against a tolerance, clamp to the range and signal, and bounds reports which
 * handles were moved in from their ends.
 */
#include "gui/rangemodel.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace Gui {

namespace {

// Doubles this large have no fractional part left to round.
constexpr double kNoFraction = 4503599627370496.0; // 2^52

} // namespace

RangeModel::RangeModel(bool maxDefined, bool doublePermitted, QObject *parent, double min,
                       double max)
    : QObject(parent)
    , mMin(min)
    , mMax(max)
    , mMaxDefined(maxDefined)
    , mLeft(min)
    , mRight(max)
    , mDoublePermitted(doublePermitted)
{
}

// With decimals the value goes through a two-place text form, so 3.14159 reads 3.14; without, the
// left handle floors and the right one ceils, so 2.7 reads 2 on the left and 2.3 reads 3 on the
// right.
double RangeModel::rounded(double value, bool up) const
{
    if (std::abs(value) >= kNoFraction)
        return value;
    if (mDoublePermitted)
        return QString::number(value, 'f', 2).toDouble();
    return up ? std::ceil(value) : std::floor(value);
}

double RangeModel::leftValue() const
{
    return rounded(mLeft, false);
}

double RangeModel::rightValue() const
{
    return rounded(mRight, true);
}

bool RangeModel::equal(double a, double b) const
{
    return std::abs(a - b) < (mDoublePermitted ? 0.001 : 0.1);
}

void RangeModel::setLeftValue(double value)
{
    // The raw value is compared before clamping: without decimals, moving from 5 to 5.05 is a step
    // of 0.05, below 0.1, so nothing is stored or signalled.
    if (equal(value, mLeft))
        return;
    mLeft = std::max(value, mMin);
    emit leftValueChanged();
    emit setChanged();
}

void RangeModel::setRightValue(double value)
{
    if (equal(value, mRight))
        return;
    mRight = std::min(value, mMax);
    emit rightValueChanged();
    emit setChanged();
}

void RangeModel::setValues(double left, double right)
{
    setLeftValue(std::max(left, mMin));
    setRightValue(std::min(right, mMax));
}

bool RangeModel::isSet() const
{
    return !(equal(mRight, mMax) && equal(mLeft, mMin));
}

void RangeModel::reset()
{
    mLeft = mMin;
    mRight = mMax;
    emit leftValueChanged();
    emit rightValueChanged();
    emit setChanged();
}

std::pair<std::optional<double>, std::optional<double>> RangeModel::bounds() const
{
    std::pair<std::optional<double>, std::optional<double>> result;
    // Half a step of slack: with min 0, a left handle at 0.4 still gives no lower bound, while one
    // at 3 gives 3.
    if (mLeft > mMin + 0.5)
        result.first = mLeft;
    if (mRight < mMax - 0.5)
        result.second = mRight;
    return result;
}

} // namespace Gui
