/*
 * Keeps one process-wide ABTesting object, made on first use, that holds the installation id and
 * the registered experiments, and maps the id to a group by equal bands. initialize sets the id
 * from its argument, from the settings, or from a fresh random draw that it then stores. group and
 * groupName read the id, so calls made before initialize see id 0.
 */
#include "feedback/abtesting.h"

#include "util/make_shared_helper.h"

#include <QSettings>

#include <memory>
#include <random>

namespace Feedback {

namespace {

// Misspelt, but installed copies have stored their ids under it.
const QString idKey = QStringLiteral("AB Tesing/id");
// The top id and the base of every band width: with count 3 the width is 715827882, so id
// 2147483647 divides to 3 and is clamped to group 2.
constexpr int maxId = 2147483647;

// A function-local static, so the object is made on demand and resetForTesting can drop it.
std::unique_ptr<ABTesting> &processObject()
{
    static std::unique_ptr<ABTesting> object;
    return object;
}

int drawId()
{
    std::random_device device;
    // The generator is seeded from the device on each call and yields a single draw.
    std::mt19937 generator(device());
    return std::uniform_int_distribution<int>(0, maxId)(generator);
}

} // namespace

ABTesting::~ABTesting() = default;

ABTesting *ABTesting::instance()
{
    std::unique_ptr<ABTesting> &object = processObject();
    if (!object)
        object = std::make_unique<vantel::MakeSharedHelper<ABTesting>>();
    return object.get();
}

void ABTesting::resetForTesting()
{
    processObject().reset();
}

void ABTesting::initialize(int id)
{
    if (id >= 0) {
        instance()->mId = id;
        return;
    }
    QSettings settings;
    if (settings.contains(idKey)) {
        // A hand-edited value above the range turns negative here; groupOf copes.
        instance()->mId = static_cast<int>(settings.value(idKey).toUInt());
        return;
    }
    const int drawn = drawId();
    instance()->mId = drawn;
    // Stored unsigned, to match the toUInt read above.
    settings.setValue(idKey, static_cast<uint>(drawn));
}

void ABTesting::addExperiment(const QString &name, const QStringList &groupNames)
{
    instance()->mExperiments.insert(name, groupNames);
}

void ABTesting::removeExperiment(const QString &name)
{
    instance()->mExperiments.remove(name);
}

int ABTesting::groupOf(int id, int count)
{
    if (count <= 0)
        return -1;
    // With count 2 the width is 1073741823, so id 1073741822 falls in group 0 and id 1073741823 in
    // group 1.
    const int group = id / (maxId / count);
    return qMin(group, count - 1);
}

int ABTesting::group(const QString &experiment)
{
    const ABTesting *self = instance();
    const auto found = self->mExperiments.constFind(experiment);
    if (found == self->mExperiments.constEnd())
        return -1;
    // The group count is the number of registered names, so an empty list gives -1.
    return groupOf(self->mId, found->size());
}

QString ABTesting::groupName(const QString &experiment)
{
    const int index = group(experiment);
    if (index < 0)
        return QString();
    // The index is in range because it came from this same list.
    return instance()->mExperiments.value(experiment).value(index);
}

QString ABTesting::groupName(ABExperiment *experiment)
{
    return groupName(experiment->name());
}

} // namespace Feedback
