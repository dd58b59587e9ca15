#pragma once

#include "application/mainviewmodel.h"

#include <QObject>
#include <QStringList>

namespace ViewModel {
class Settings;
}

namespace ViewTest {

// Stands in for the advertisement receiver of the main view model's base: what the window
// reads and calls on it.
class FakeAdReceiver : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool advertisementEnabled READ advertisementEnabled WRITE setAdvertisementEnabled
                   NOTIFY advertisementEnabledChanged)
public:
    [[nodiscard]] bool advertisementEnabled() const { return mEnabled; }
    void setAdvertisementEnabled(bool enabled);
    Q_INVOKABLE void showAdvertisement() { ++clicks; }
    int clicks = 0;

signals:
    void advertisementReceived(const QString &url, const QString &text, const QString &banner);
    void advertisementEnabledChanged();

private:
    bool mEnabled = true;
};

// The real main view model, with the settings view model and advertisement receiver the
// window binds, and a record of every addItem call the views make.
class WindowViewModel : public ViewModel::Main
{
    Q_OBJECT
    Q_PROPERTY(QObject *settingsViewModel READ settingsViewModel CONSTANT)
    Q_PROPERTY(QObject *adReceiver READ adReceiver CONSTANT)
public:
    explicit WindowViewModel(ViewModel::Settings *settings);

    [[nodiscard]] QObject *settingsViewModel() const;
    [[nodiscard]] QObject *adReceiver() { return &mAdReceiver; }
    [[nodiscard]] FakeAdReceiver &ads() { return mAdReceiver; }

    // Forwards to Main::addItem; QML finds this one first.
    Q_INVOKABLE bool addItem(const QString &path, bool lastInGroup);

    struct Call
    {
        QString path;
        bool lastInGroup;
        bool added;
    };
    QList<Call> calls;

private:
    ViewModel::Settings *mSettings;
    FakeAdReceiver mAdReceiver;
};

} // namespace ViewTest
