/*
 * Counts launches in QSettings and reports them. count() reads the stored run count and writes it
 * back one higher. announce() sends start events when asked, opens the thanks page when the stored
 * last version is older than the running one, then records the running version. runCount() reads
 * the count once per process and keeps it, so later writes do not change it until
 * resetRunCountForTesting(). showOnRun() uses that kept count to schedule the store page on chosen
 * runs.
 */
#include "feedback/launchstatistics.h"

#include "base/platform.h"
#include "base/version.h"
#include "feedback/analytics.h"
#include "feedback/applicationdirectories.h"
#include "feedback/links.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <optional>

namespace Feedback::LaunchStatistics {

namespace {

const QString runCountKey = QStringLiteral("Notification/runCount");
const QString lastVersionKey = QStringLiteral("Notification/lastVersion");
const QString category = QStringLiteral("Application");

// Empty until runCount() first reads the settings; after that, that read value is returned for the
// rest of the process.
std::optional<int> frozenRunCount;

QString bucketLabel(int count)
{
    // Buckets by previous runs: 0 or negative gives First, 7 gives Less than 10, 99 gives Less
    // than 100, and 100 or more gives More than 100.
    if (count <= 0)
        return QStringLiteral("First");
    if (count < 10)
        return QStringLiteral("Less than 10");
    if (count < 100)
        return QStringLiteral("Less than 100");
    return QStringLiteral("More than 100");
}

void sendStartEvents(int count)
{
    if (!Analytics::instance())
        return;
    Analytics::addEvent(category, QStringLiteral("Run"), bucketLabel(count), count);
    Analytics::addEvent(category, QStringLiteral("Platform"),
                        Base::Platform::platform() + QLatin1Char('-') + Base::Platform::version());
    // A process without a screen (no GUI application yet) has nothing to describe.
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect geometry = screen->geometry();
    Analytics::addEvent(category, QStringLiteral("Resolution"),
                        QStringLiteral("%1x%2").arg(geometry.width()).arg(geometry.height()));
    Analytics::addEvent(category, QStringLiteral("LogicalDPI"),
                        QString::number(screen->logicalDotsPerInch(), 'g', 6));
}

void openPage(const QString &url)
{
    QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));
}

} // namespace

void report(bool showThanksPage, bool sendStatistics)
{
    announce(count(), showThanksPage, sendStatistics);
}

Launch count()
{
    QSettings settings;
    Launch launch;
    // A missing or negative stored value counts as 0 previous runs, so the first launch stores 1.
    launch.previousRuns = qMax(0, settings.value(runCountKey, 0).toInt());
    ApplicationDirectories::save();
    settings.setValue(runCountKey, launch.previousRuns + 1);
    return launch;
}

void announce(const Launch &launch, bool showThanksPage, bool sendStatistics)
{
    if (sendStatistics)
        sendStartEvents(launch.previousRuns);

    QSettings settings;
    const QString lastVersion =
        settings.value(lastVersionKey, QStringLiteral("0.0.0.0")).toString();
    const QString version = QCoreApplication::applicationVersion();
    // By version numbers: as text, 3.0.9 would never count as older than 3.0.10.
    const Links *links = Links::instance();
    if (showThanksPage && links && Base::Version::isLess(lastVersion, version))
        openPage(links->thanksPageUrl());
    // Written whether or not the page opened, so the next launch of the same version compares
    // equal and opens nothing.
    settings.setValue(lastVersionKey, version);
}

int runCount()
{
    if (!frozenRunCount)
        frozenRunCount = QSettings().value(runCountKey, 0).toInt();
    return qMax(0, *frozenRunCount);
}

void resetRunCountForTesting()
{
    frozenRunCount.reset();
}

void showOnRun()
{
    showOnRun([](int milliseconds, std::function<void()> expired) {
        // PreciseTimer keeps the one-second delay from being coarsened by Qt's timer grouping.
        QTimer::singleShot(milliseconds, Qt::PreciseTimer, std::move(expired));
    });
}

void showOnRun(const StartTimer &startTimer)
{
    const int run = runCount();
    // Fires on runs 2, 4 and every multiple of 5 from 10 on (10, 15, 20…); run 5 fails the > 5
    // test. The lambda copies run, so the page is tagged with the number read now.
    if (run == 2 || run == 4 || (run > 5 && run % 5 == 0))
        startTimer(1000, [run] { openStorePage(run); });
}

void openStorePage(int runNumber)
{
    const Links *links = Links::instance();
    if (!links)
        return;
    // Added as a query item, so it lands in the query also behind a fragment.
    QUrl store(links->storeUrl(), QUrl::TolerantMode);
    QUrlQuery query(store);
    query.addQueryItem(QStringLiteral("ui_source"),
                       QStringLiteral("show-on-run-%1").arg(runNumber));
    store.setQuery(query);
    QDesktopServices::openUrl(store);
}

} // namespace Feedback::LaunchStatistics
