#include "feedback/deliveredflags.h"

#include <QSet>
#include <QSettings>

#include <algorithm>
#include <mutex>

namespace Feedback {

namespace {

const QString flagGroup = QStringLiteral("MessageCenter");

// Orders a flag's setting against a trim's test of it, on any thread: a trim forgets a
// flag only while it holds the order the trim read, so one set again meanwhile stays.
std::mutex &flagMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The order the next flag set gets: later than every order set or read in this process, so
// a flag set again never holds the order an earlier read saw. Guarded by flagMutex.
qlonglong nextOrder = 1;

[[nodiscard]] qlonglong orderOf(const QVariant &value)
{
    return value.userType() == QMetaType::Bool ? 0 : value.toLongLong();
}

// The key of the flag of `id` within the group.
[[nodiscard]] QString nameOf(const QString &id)
{
    return messageFlagKey(id).mid(flagGroup.size() + 1);
}

} // namespace

DeliveredFlags::DeliveredFlags(QSettings &settings)
    : mSettings(settings)
{
    qlonglong latest = 0;
    mSettings.beginGroup(flagGroup);
    for (const QString &name : mSettings.childKeys()) {
        const qlonglong order = orderOf(mSettings.value(name));
        mOrder.emplace_back(order, name);
        latest = std::max(latest, order);
    }
    mSettings.endGroup();
    const std::lock_guard<std::mutex> lock(flagMutex());
    nextOrder = std::max(nextOrder, latest + 1);
}

bool DeliveredFlags::has(const QString &id) const
{
    return mSettings.value(messageFlagKey(id), false).toBool();
}

void DeliveredFlags::add(const QString &id)
{
    qlonglong order = 0;
    {
        const std::lock_guard<std::mutex> lock(flagMutex());
        order = nextOrder++;
        mSettings.setValue(messageFlagKey(id), order);
    }
    const QString name = nameOf(id);
    const auto found = std::find_if(mOrder.begin(), mOrder.end(),
                                    [&name](const auto &flag) { return flag.second == name; });
    if (found != mOrder.end())
        found->first = order;
    else
        mOrder.emplace_back(order, name);
}

std::size_t DeliveredFlags::forgetOldest(std::size_t kept, const QList<Message> &held)
{
    if (mOrder.size() <= kept)
        return 0;
    QSet<QString> heldNames;
    for (const Message &message : held)
        heldNames.insert(nameOf(message.id));
    const auto spared = std::partition(mOrder.begin(), mOrder.end(), [&](const auto &flag) {
        return !heldNames.contains(flag.second);
    });
    const std::size_t sparedCount = std::size_t(mOrder.end() - spared);
    const std::size_t keptOthers = kept > sparedCount ? kept - sparedCount : 0;
    if (std::size_t(spared - mOrder.begin()) <= keptOthers)
        return 0;
    const auto firstKept = spared - std::ptrdiff_t(keptOthers);
    std::nth_element(mOrder.begin(), firstKept, spared);
    std::size_t forgotten = 0;
    mSettings.beginGroup(flagGroup);
    for (auto it = mOrder.begin(); it != firstKept; ++it) {
        // Locked for each flag alone: a delivery on the GUI thread waits for one flag's test,
        // never for the whole trim.
        const std::lock_guard<std::mutex> lock(flagMutex());
        const QVariant value = mSettings.value(it->second);
        if (value.isValid() && orderOf(value) == it->first) {
            mSettings.remove(it->second);
            ++forgotten;
        }
    }
    mSettings.endGroup();
    mOrder.erase(mOrder.begin(), firstKept);
    return forgotten;
}

} // namespace Feedback
