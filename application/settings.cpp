/*
 * Keeps the user's output folder, format and quality in QSettings, and shows format and quality to
 * views as two list models whose current row is the stored value. The constructor connects the
 * lists' indexChanged first and then runs load() while mLoading holds one QSettings. During that
 * time store() only puts changed keys on that object, and resetting it writes them together. After
 * loading, store() writes through a fresh QSettings each time. The beta switch lives in the update
 * manager and is written here only when the user changes it; the analytics switch is kept by
 * Feedback::Analytics and never written here.
 */
#include "application/settings.h"

#include "application/outputsettings.h"
#include "base/application.h"

#include "base/filesystem.h"
#include "feedback/analytics.h"
#include "gui/listmodelwithindex.h"
#include "softwareupdate/manager.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QVariantList>

namespace ViewModel {

namespace {

const QString pathKey = QStringLiteral("Settings/path");
// Read only as the fallback for pathKey; it is never written here, so an old file moves to pathKey
// on the first start.
const QString oldPathKey = QStringLiteral("Download/outputPath");
const QString formatKey = QStringLiteral("Settings/format");
const QString qualityKey = QStringLiteral("Settings/quality");
const QString betaKey = QStringLiteral("Settings/betaAccessEnabled");

QVariantList formatLabels()
{
    // Row order matters: format() casts the current row index straight to Format, and that index
    // is what is stored under formatKey.
    return {QCoreApplication::translate("ViewModel::Settings", "MP3", "Format option"),
            QCoreApplication::translate("ViewModel::Settings", "M4A", "Format option"),
            QCoreApplication::translate("ViewModel::Settings", "OGG", "Format option")};
}

QVariantList qualityLabels()
{
    // As with the formats, quality() casts the row index straight to Quality, so each label's
    // position is its stored value.
    return {QCoreApplication::translate("ViewModel::Settings", "Original", "Quality option"),
            QCoreApplication::translate("ViewModel::Settings", "High \u00B7 320 kbps",
                                        "Quality option"),
            QCoreApplication::translate("ViewModel::Settings", "Medium \u00B7 256 kbps",
                                        "Quality option"),
            QCoreApplication::translate("ViewModel::Settings", "Low \u00B7 128 kbps",
                                        "Quality option")};
}

} // namespace

Settings::Settings(QSharedPointer<SoftwareUpdate::Manager> updateManager, QObject *parent)
    : QObject(parent)
    , mUpdateManager(std::move(updateManager))
    , mFormatList(std::make_unique<Gui::ListModelWithIndex>(formatLabels()))
    , mQualityList(std::make_unique<Gui::ListModelWithIndex>(qualityLabels()))
{
    // Connected before loading, so the first index (stored or 0) is written back at once.
    connect(mFormatList.get(), &Gui::ListModelWithIndex::indexChanged, this,
            &Settings::onFormatChanged);
    connect(mQualityList.get(), &Gui::ListModelWithIndex::indexChanged, this,
            &Settings::onQualityChanged);
    // One file write for the keys loading writes back, not one each: every write of the
    // settings file waits for the disk.
    mLoading = std::make_unique<QSettings>();
    // Everything load() writes goes through store() into mLoading.
    load();
    // Destroying the QSettings writes its pending keys, so all of loading's write-backs reach the
    // file here in one go.
    mLoading.reset();
}

void Settings::store(const QString &key, const QVariant &value)
{
    if (mLoading) {
        // Values already stored are not written again: a start with settings in place
        // then leaves the file alone.
        if (mLoading->value(key) != value)
            mLoading->setValue(key, value);
    } else
        QSettings().setValue(key, value);
}

Settings::~Settings() = default;

void Settings::load()
{
    // Read through the loading object too: a QSettings made while another holds unwritten
    // keys writes the file first.
    QSettings &settings = *mLoading;
    const QString oldPath = settings.value(oldPathKey).toString();
    // With only Download/outputPath=/home/u/Out stored, this gives "/home/u/Out", and storePath()
    // then writes it under Settings/path.
    const QString stored = settings.value(pathKey, oldPath).toString();
    // A stored folder that is relative cannot be kept; the music folder takes its place.
    storePath(stored.isEmpty() ? QString() : OutputSettings::absoluteFolder(stored));

    // A missing key gives row 0, the first label.
    mFormatList->setIndex(settings.value(formatKey, 0).toInt());
    mQualityList->setIndex(settings.value(qualityKey, 0).toInt());

    // Handed to the manager directly: loading writes no beta key and emits nothing.
    if (mUpdateManager)
        mUpdateManager->setBetaAccessEnabled(settings.value(betaKey, false).toBool());
}

QString Settings::path() const
{
    return mPath;
}

void Settings::setPath(const QString &path)
{
    // Empty input is not refused: storePath() turns it into the music folder.
    if (path.isEmpty()) {
        storePath(QString());
        return;
    }
    const QString absolute = OutputSettings::absoluteFolder(path);
    // absoluteFolder() gives empty text for a folder it cannot make absolute, such as a relative
    // one; the refusal leaves mPath and the file untouched.
    if (absolute.isEmpty()) {
        emit pathRefused(path);
        return;
    }
    storePath(absolute);
}

void Settings::storePath(const QString &path)
{
    mPath = path.isEmpty() ? musicFolder() : path;
    emit pathChanged();
    store(pathKey, mPath);
}

QString Settings::musicFolder()
{
    return Base::FileSystem::location(QStandardPaths::MusicLocation, true, false);
}

Gui::ListModelWithIndex *Settings::formatList() const
{
    return mFormatList.get();
}

Gui::ListModelWithIndex *Settings::qualityList() const
{
    return mQualityList.get();
}

bool Settings::betaAccessEnabled() const
{
    // With no manager the switch always reads as off.
    return mUpdateManager && mUpdateManager->betaAccessEnabled();
}

void Settings::setBetaAccessEnabled(bool enabled)
{
    if (!mUpdateManager || mUpdateManager->betaAccessEnabled() == enabled)
        return;
    mUpdateManager->setBetaAccessEnabled(enabled);
    emit betaAccessEnabledChanged();
    // Writes the value read back from the manager rather than `enabled`, so the file holds what
    // the manager accepted.
    QSettings().setValue(betaKey, mUpdateManager->betaAccessEnabled());
}

bool Settings::analyticsEnabled() const
{
    return Feedback::Analytics::isEnabled();
}

void Settings::setAnalyticsEnabled(bool enabled)
{
    // Analytics keeps its own state, so nothing is written to QSettings here.
    if (analyticsEnabled() == enabled)
        return;
    Feedback::Analytics::setEnabled(enabled);
    emit analyticsEnabledChanged();
}

Settings::Format Settings::format() const
{
    const int index = mFormatList->index();
    // A list with no current row gives -1 and so MP3Format; row 2 becomes the Format with value 2.
    return index < 0 ? Settings::MP3Format : static_cast<Format>(index);
}

Settings::Quality Settings::quality() const
{
    const int index = mQualityList->index();
    return index < 0 ? Settings::OriginalQuality : static_cast<Quality>(index);
}

OutputSettings Settings::outputSettings() const
{
    OutputSettings settings;
    settings.path = mPath;
    settings.format = format();
    settings.quality = quality();
    return settings;
}

void Settings::quitApplication()
{
    Base::Application::quit();
}

void Settings::onFormatChanged()
{
    emit formatChanged();
    // Goes through store(), so a change that load() causes is written together with the other
    // write-backs at the end of loading.
    store(formatKey, QString::number(mFormatList->index()));
}

void Settings::onQualityChanged()
{
    emit qualityChanged();
    store(qualityKey, QString::number(mQualityList->index()));
}

} // namespace ViewModel
