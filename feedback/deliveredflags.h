#pragma once

#include "feedback/message.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <utility>
#include <vector>

class QSettings;

namespace Feedback {

// The delivered flags of the message centre in the order of their delivery, read from
// `settings` when made. Each flag holds its place in that order; a flag from before the
// order was kept ("true") counts as the oldest. Objects on several threads may read, add and
// forget flags of one settings file at once: a flag added after another object read the
// flags is never forgotten by that object. Any thread; one object on one thread at a time,
// and `settings` outlives it.
class DeliveredFlags
{
public:
    explicit DeliveredFlags(QSettings &settings);

    [[nodiscard]] bool has(const QString &id) const;
    // Sets the flag of `id` as the latest, later than any flag any object of this process
    // has read or set.
    void add(const QString &id);
    // Forgets the oldest flags beyond `kept`, but none of a message in `held`: forgotten, it
    // would come again with the next download. A flag that has changed since this object
    // read it is not its to forget. Returns how many it forgot.
    std::size_t forgetOldest(std::size_t kept, const QList<Message> &held);

private:
    QSettings &mSettings;
    // (order, key within the group) of every flag.
    std::vector<std::pair<qlonglong, QString>> mOrder;
};

} // namespace Feedback
