#pragma once

#include <QMetaType>
#include <QObject>

#include <optional>
#include <utility>

namespace Gui {

// The two handles of a range slider over [min, max]. Without decimals the left handle reads
// rounded down and the right one rounded up, and positions closer than 0.1 count as equal
// (0.001 with decimals, which read rounded to two places). GUI thread only.
class RangeModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double min READ min CONSTANT)
    Q_PROPERTY(double max READ max CONSTANT)
    Q_PROPERTY(bool maxDefined READ maxDefined CONSTANT)
    Q_PROPERTY(bool doublePermitted READ doublePermitted CONSTANT)
    Q_PROPERTY(double leftValue READ leftValue WRITE setLeftValue NOTIFY leftValueChanged)
    Q_PROPERTY(double rightValue READ rightValue WRITE setRightValue NOTIFY rightValueChanged)
    Q_PROPERTY(bool set READ isSet NOTIFY setChanged)
public:
    RangeModel(bool maxDefined, bool doublePermitted, QObject *parent, double min, double max);

    [[nodiscard]] double min() const { return mMin; }
    [[nodiscard]] double max() const { return mMax; }
    [[nodiscard]] bool maxDefined() const { return mMaxDefined; }
    [[nodiscard]] bool doublePermitted() const { return mDoublePermitted; }

    [[nodiscard]] double leftValue() const;
    [[nodiscard]] double rightValue() const;
    // Ignored when equal to the stored position; clamped to min (max). The handles are not
    // compared with each other.
    void setLeftValue(double value);
    void setRightValue(double value);
    void setValues(double left, double right);

    // Whether a handle is away from its end.
    [[nodiscard]] bool isSet() const;
    // The handles back at min and max, signalled even when nothing moved.
    Q_INVOKABLE void reset();
    // The stored positions that lie more than half a step inside the range.
    [[nodiscard]] std::pair<std::optional<double>, std::optional<double>> bounds() const;

signals:
    void leftValueChanged();
    void rightValueChanged();
    void setChanged();

private:
    [[nodiscard]] bool equal(double a, double b) const;
    [[nodiscard]] double rounded(double value, bool up) const;

    double mMin;
    double mMax;
    bool mMaxDefined;
    double mLeft;
    double mRight;
    bool mDoublePermitted;
};

} // namespace Gui

Q_DECLARE_METATYPE(Gui::RangeModel *)
