#pragma once

#include <QObject>
#include <QString>

namespace Feedback {

// One A/B experiment of the caller's; ABTesting needs only its name.
class ABExperiment : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~ABExperiment() override;
    [[nodiscard]] virtual QString name() const = 0;
};

} // namespace Feedback
