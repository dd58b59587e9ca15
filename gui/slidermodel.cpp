/*
 * Stores a slider's value and ends as plain doubles; each setter drops near-equal input and
 * signals only what it changed, with the value following an end that passes it.
 */
#include "gui/slidermodel.h"

#include <cmath>

namespace Gui {

namespace {

bool close(double a, double b)
{
    return std::abs(a - b) < 0.1;
}

} // namespace

SliderModel::SliderModel(QObject *parent, double min, double max, double value)
    : QObject(parent)
    , mMin(min)
    , mMax(max)
    , mValue(value)
{
}

void SliderModel::setValue(double value)
{
    // With the value at 5, setValue(5.05) changes nothing and emits nothing, while 5.2 is stored
    // and signalled.
    if (close(mValue, value))
        return;
    mValue = value;
    emit valueChanged();
}

void SliderModel::setMin(double min)
{
    if (close(mMin, min))
        return;
    mMin = min;
    emit minChanged();
    // Checked after the new minimum is stored, so valueChanged follows minChanged.
    if (mMin > mValue) {
        mValue = mMin;
        emit valueChanged();
    }
}

void SliderModel::setMax(double max)
{
    if (close(mMax, max))
        return;
    mMax = max;
    emit maxChanged();
    if (mMax < mValue) {
        mValue = mMax;
        emit valueChanged();
    }
}

} // namespace Gui
