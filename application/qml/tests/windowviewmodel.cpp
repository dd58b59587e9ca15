#include "windowviewmodel.h"

#include "application/settings.h"

namespace ViewTest {

void FakeAdReceiver::setAdvertisementEnabled(bool enabled)
{
    if (mEnabled == enabled)
        return;
    mEnabled = enabled;
    emit advertisementEnabledChanged();
}

WindowViewModel::WindowViewModel(ViewModel::Settings *settings)
    : Main([settings] { return settings->outputSettings(); })
    , mSettings(settings)
{
}

QObject *WindowViewModel::settingsViewModel() const
{
    return mSettings;
}

bool WindowViewModel::addItem(const QString &path, bool lastInGroup)
{
    const bool added = Main::addItem(path, lastInGroup);
    calls.append({path, lastInGroup, added});
    return added;
}

} // namespace ViewTest
