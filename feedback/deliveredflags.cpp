#include "feedback/deliveredflags.h"

#include <QSet>
#include <QSettings>

#include <algorithm>

namespace Feedback {

namespace {

const QString flagGroup = QStringLiteral("MessageCenter");

// The key of the flag of `id` within the group.
[[nodiscard]] QString nameOf(const QString &id)
{
    return messageFlagKey(id).mid(flagGroup.size() + 1);
}

} // namespace

DeliveredFlags::DeliveredFlags(QSettings &settings)
    : mSettings(settings)
{
    mSettings.beginGroup(flagGroup);
    for (const QString &name : mSettings.childKeys()) {
        const QVariant value = mSettings.value(name);
        const qlonglong order = value.userType() == QMetaType::Bool ? 0 : value.toLongLong();
        mOrder.emplace_back(order, name);
        mNext = std::max(mNext, order + 1);
    }
    mSettings.endGroup();
}

bool DeliveredFlags::has(const QString &id) const
{
    return mSettings.value(messageFlagKey(id), false).toBool();
}

void DeliveredFlags::add(const QString &id)
{
    mSettings.setValue(messageFlagKey(id), mNext);
    const QString name = nameOf(id);
    const auto found = std::find_if(mOrder.begin(), mOrder.end(),
                                    [&name](const auto &flag) { return flag.second == name; });
    if (found != mOrder.end())
        found->first = mNext;
    else
        mOrder.emplace_back(mNext, name);
    ++mNext;
}

void DeliveredFlags::forgetOldest(std::size_t kept, const QList<Message> &held)
{
    if (mOrder.size() <= kept)
        return;
    QSet<QString> heldNames;
    for (const Message &message : held)
        heldNames.insert(nameOf(message.id));
    const auto spared = std::partition(mOrder.begin(), mOrder.end(), [&](const auto &flag) {
        return !heldNames.contains(flag.second);
    });
    const std::size_t sparedCount = std::size_t(mOrder.end() - spared);
    const std::size_t keptOthers = kept > sparedCount ? kept - sparedCount : 0;
    if (std::size_t(spared - mOrder.begin()) <= keptOthers)
        return;
    const auto firstKept = spared - std::ptrdiff_t(keptOthers);
    std::nth_element(mOrder.begin(), firstKept, spared);
    mSettings.beginGroup(flagGroup);
    for (auto it = mOrder.begin(); it != firstKept; ++it)
        mSettings.remove(it->second);
    mSettings.endGroup();
    mOrder.erase(mOrder.begin(), firstKept);
}

} // namespace Feedback
