/*
 * Wraps the real main view model for view tests, built with null collaborators, and logs each
 * addItem call that QML makes together with the base's result.
 */
#include "windowviewmodel.h"

#include "feedback/messagecenter.h"
#include "softwareupdate/manager.h"

namespace ViewTest {

WindowViewModel::WindowViewModel()
    : Main(nullptr, nullptr)
{
}

bool WindowViewModel::addItem(const QString &path, bool lastInGroup)
{
    const bool added = Main::addItem(path, lastInGroup);
    calls.append({path, lastInGroup, added});
    return added;
}

} // namespace ViewTest
