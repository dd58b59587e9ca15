#pragma once

#include <QObject>

namespace Gui::Qml {

// Maps a slider position on 0..100 onto a value range and back, for QML sliders whose
// value should not grow linearly. Plain floating-point arithmetic: degenerate parameters
// give infinities or not-a-number, never an error.
class RangeFunction : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE virtual double map(double x) const = 0;
    Q_INVOKABLE virtual double reverse(double y) const = 0;

protected:
    // Whether `next` differs from `current` by more than rounding noise.
    [[nodiscard]] static bool differs(double current, double next);
};

} // namespace Gui::Qml
