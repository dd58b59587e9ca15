/*
 * Supplies the About view's values: the application object's name, version and organization, read
 * anew on each call, the current year from the system date, and the stage fixed at construction.
 */
#include "gui/about.h"

#include <QCoreApplication>
#include <QDate>

#include <utility>

namespace Gui {

About::About(QString stage)
    : mStage(std::move(stage))
{
}

QString About::name() const
{
    return QCoreApplication::applicationName();
}

QString About::version() const
{
    // With "beta" as the stage, an application version of "2.1" reads "2.1 beta".
    if (mStage.isEmpty())
        return QCoreApplication::applicationVersion();
    return QCoreApplication::applicationVersion() + QLatin1Char(' ') + mStage;
}

QString About::years() const
{
    return QString::number(QDate::currentDate().year());
}

QString About::company() const
{
    return QCoreApplication::organizationName();
}

QString About::stage() const
{
    return mStage;
}

} // namespace Gui
