#include "softwareupdate/parameters.h"

namespace SoftwareUpdate {

Parameters::Parameters(const QStringList &arguments)
{
    for (const QString &name : {installOptionName(), noLaunchOptionName(), updatedOptionName()})
        mParser.addOption(QCommandLineOption(name, QString(), name, QString()));
    // The application's own options are unknown here; parse keeps going past them.
    mParser.parse(arguments);
}

QString Parameters::installOptionName()
{
    return QStringLiteral("suinstall");
}

QString Parameters::noLaunchOptionName()
{
    return QStringLiteral("sunolaunch");
}

QString Parameters::updatedOptionName()
{
    return QStringLiteral("suupdated");
}

// Without a folder, installer mode would copy over the current folder: an empty value
// counts as no option.
bool Parameters::isInstall() const
{
    return mParser.isSet(installOptionName()) && !mParser.value(installOptionName()).isEmpty();
}

QString Parameters::installDirectory() const
{
    return isInstall() ? mParser.value(installOptionName()) : QString();
}

bool Parameters::isNoLaunch() const
{
    return mParser.isSet(noLaunchOptionName());
}

bool Parameters::isUpdated() const
{
    return mParser.isSet(updatedOptionName());
}

} // namespace SoftwareUpdate
