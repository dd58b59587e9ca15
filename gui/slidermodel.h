#pragma once

#include <QMetaType>
#include <QObject>

namespace Gui {

// One slider handle with movable ends. Changes smaller than 0.1 are ignored; the value is
// not clamped, except that a moved end pulls it along. GUI thread only.
class SliderModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double min READ min NOTIFY minChanged)
    Q_PROPERTY(double max READ max NOTIFY maxChanged)
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
public:
    SliderModel(QObject *parent, double min, double max, double value);

    [[nodiscard]] double min() const { return mMin; }
    [[nodiscard]] double max() const { return mMax; }
    [[nodiscard]] double value() const { return mValue; }
    void setValue(double value);
    // A minimum above the value lifts the value to it.
    void setMin(double min);
    // A maximum below the value lowers the value to it.
    void setMax(double max);

signals:
    void minChanged();
    void maxChanged();
    void valueChanged();

private:
    double mMin;
    double mMax;
    double mValue;
};

} // namespace Gui

Q_DECLARE_METATYPE(Gui::SliderModel *)
