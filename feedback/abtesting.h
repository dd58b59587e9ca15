#pragma once

#include "feedback/abexperiment.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

namespace Feedback {

// Puts the user in one group of each experiment. The installation's id (0..2147483647) is
// drawn once and kept under "AB Tesing/id"; an experiment's id range is cut into equal
// consecutive bands, one per group, and the band holding the id is the user's group.
// Experiments live in memory only. GUI thread only; every operation works on one
// process-wide object made on first use.
class ABTesting : public QObject
{
    Q_OBJECT
public:
    ~ABTesting() override;

    // An id of 0 or more is used as given, settings untouched. A negative id reads the
    // stored id, or draws and stores a new one when there is none.
    static void initialize(int id);

    // Registers the experiment, or replaces its groups.
    Q_INVOKABLE static void addExperiment(const QString &name, const QStringList &groupNames);
    // An unregistered name is ignored.
    Q_INVOKABLE static void removeExperiment(const QString &name);
    // The user's group index; -1 for an unregistered experiment or one without groups.
    Q_INVOKABLE static int group(const QString &experiment);
    // The user's group name; empty where group() is negative.
    Q_INVOKABLE static QString groupName(const QString &experiment);
    // The same for a live experiment object.
    Q_INVOKABLE static QString groupName(Feedback::ABExperiment *experiment);

    // The group of `id` among `count` groups: -1 without groups; the few top ids past the
    // last full band join the last group.
    [[nodiscard]] static int groupOf(int id, int count);

    // Drops the process-wide object, so the next call starts a fresh one (id 0).
    static void resetForTesting();

protected:
    ABTesting() = default;

private:
    static ABTesting *instance();

    int mId = 0;
    QHash<QString, QStringList> mExperiments;
};

} // namespace Feedback
