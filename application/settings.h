#pragma once

#include "application/outputformat.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <memory>

class QSettings;

namespace Gui {
class ListModelWithIndex;
}
namespace SoftwareUpdate {
class Manager;
}

namespace ViewModel {

class OutputSettings;

// The user's output folder, format and quality, and the switch for beta updates, kept in
// the application's settings. The Preferences dialog edits it; new conversions take a copy
// through outputSettings(). GUI thread only.
class Settings : public QObject, public OutputFormat
{
    Q_OBJECT
    // Makes OutputFormat's meta-object a related one of this type, so QML reads the
    // enumerators through it (SettingsViewModel.OGGFormat); views choose through the lists.
    Q_ENUMS(ViewModel::OutputFormat::Format ViewModel::OutputFormat::Quality)
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(Gui::ListModelWithIndex *formatList READ formatList CONSTANT)
    Q_PROPERTY(Gui::ListModelWithIndex *qualityList READ qualityList CONSTANT)
    Q_PROPERTY(bool betaAccessEnabled READ betaAccessEnabled WRITE setBetaAccessEnabled NOTIFY
                   betaAccessEnabledChanged)
    Q_PROPERTY(bool analyticsEnabled READ analyticsEnabled WRITE setAnalyticsEnabled NOTIFY
                   analyticsEnabledChanged)

public:
    // Loads the stored values; a null manager leaves the beta switch off.
    explicit Settings(QSharedPointer<SoftwareUpdate::Manager> updateManager,
                      QObject *parent = nullptr);
    ~Settings() override;

    [[nodiscard]] QString path() const;
    // Empty text gives the music folder and "~" the home folder. A relative folder is
    // refused with pathRefused and `path` stays as it was, so nothing is written below the
    // working directory.
    void setPath(const QString &path);

    [[nodiscard]] Gui::ListModelWithIndex *formatList() const;
    [[nodiscard]] Gui::ListModelWithIndex *qualityList() const;

    [[nodiscard]] bool betaAccessEnabled() const;
    void setBetaAccessEnabled(bool enabled);

    // The user's usage-statistics opt-out, kept by the analytics service.
    [[nodiscard]] bool analyticsEnabled() const;
    void setAnalyticsEnabled(bool enabled);

    // The current rows, for the conversion; MP3 and the source's quality when a list has no
    // current row. Not for QML, which reads the lists.
    [[nodiscard]] Format format() const;
    [[nodiscard]] Quality quality() const;
    // What a new conversion starts with.
    [[nodiscard]] OutputSettings outputSettings() const;

    // The writable music folder of this application; not created here.
    [[nodiscard]] static QString musicFolder();

    Q_INVOKABLE void quitApplication();

signals:
    void pathChanged();
    // `typed` was not a full folder path; `path` is unchanged.
    void pathRefused(const QString &typed);
    void formatChanged();
    void qualityChanged();
    void betaAccessEnabledChanged();
    void analyticsEnabledChanged();

public slots:
    void onFormatChanged();
    void onQualityChanged();

private:
    void load();
    // Emits and stores on every call, also when the value is unchanged.
    void storePath(const QString &path);

    // Writes a key, or while loading only notes it: the keys loading writes back go to the
    // file together at its end.
    void store(const QString &key, const QVariant &value);

    QSharedPointer<SoftwareUpdate::Manager> mUpdateManager;
    QString mPath;
    std::unique_ptr<Gui::ListModelWithIndex> mFormatList;
    std::unique_ptr<Gui::ListModelWithIndex> mQualityList;
    std::unique_ptr<QSettings> mLoading;
};

} // namespace ViewModel
