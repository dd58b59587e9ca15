/*
 * Treats two doubles as equal only when they differ by less than machine epsilon.
 */
#include "gui/rangefunction.h"

#include <cmath>
#include <limits>

namespace Gui::Qml {

bool RangeFunction::differs(double current, double next)
{
    return !(std::abs(current - next) < std::numeric_limits<double>::epsilon());
}

} // namespace Gui::Qml
