/*
 * Declares a RangeFunction that scales linearly, with both ends exposed as notifiable QML
 * properties.
 */
#pragma once

#include "gui/rangefunction.h"

namespace Gui::Qml {

// map(0) = a, map(100) = b, a straight line between.
class LinearFunc : public RangeFunction
{
    Q_OBJECT
    Q_PROPERTY(double a READ a WRITE setA NOTIFY aChanged)
    Q_PROPERTY(double b READ b WRITE setB NOTIFY bChanged)
public:
    explicit LinearFunc(QObject *parent = nullptr);
    // Sets both ends directly, so construction emits neither aChanged nor bChanged.
    LinearFunc(double a, double b, QObject *parent = nullptr);

    [[nodiscard]] double map(double x) const override;
    [[nodiscard]] double reverse(double y) const override;

    [[nodiscard]] double a() const { return mA; }
    [[nodiscard]] double b() const { return mB; }
    void setA(double a);
    void setB(double b);

signals:
    void aChanged();
    void bChanged();

private:
    // Both ends default to 0, so a function built with no arguments maps every x to 0 until a or b
    // is set.
    double mA = 0;
    double mB = 0;
};

} // namespace Gui::Qml
