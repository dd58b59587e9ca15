#pragma once

#include "gui/filter.h"

#include <functional>

namespace Gui {

// An on/off filter: while enabled it accepts the rows its predicate accepts.
class SwitchFilter : public Filter
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY filterChanged)
public:
    using Predicate = std::function<bool(QObject *)>;

    static constexpr const char kType[] = "switchfilter";

    // `predicate` is required.
    SwitchFilter(const QString &name, Predicate predicate,
                 const QString &parameterName = QString(), QObject *parent = nullptr);

    [[nodiscard]] QString type() const override;
    [[nodiscard]] bool isEnabled() const override { return mEnabled; }
    void setEnabled(bool enabled);
    [[nodiscard]] bool accepts(QObject *row) const override;
    void reset() override;
    // (parameter name, "true" or "false") when the filter has a parameter name.
    [[nodiscard]] Parameters parameters() const override;

private:
    bool mEnabled = false;
    Predicate mPredicate;
};

} // namespace Gui
