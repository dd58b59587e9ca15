#pragma once

#include "application/channel.h"
#include "base/classlogger.h"
#include "feedback/advertisement.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>

class QQuickImageProvider;

namespace Base::Qml {
class ImageProvider;
}

namespace AppUtils::Qml {

// Turns the advertisements of the process-wide Feedback::Advertisement (the one alive when
// this object is made) into what the window's banner shows: a ready link text and a banner
// id that bannerProvider() serves. Opens the advertised page on a click and counts shows and
// clicks in the analytics.
//
// Advertisement texts and addresses come from the network: the link text is built with both
// escaped, the text bounded by Base::boundedText, and only http and https pages are ever
// opened. GUI thread only.
class AdReceiver : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool advertisementEnabled READ advertisementEnabled WRITE setAdvertisementEnabled
                   NOTIFY advertisementEnabledChanged)
public:
    // The text's length at most. The text travels only as the words of the link in
    // advertisementReceived: the window's banner card shows the picture alone and drops the
    // link, so no view lays the text out today; the bound holds for whichever does.
    static constexpr int textLength = 200;
    // Banners bannerProvider() keeps, the ones added or asked for last: the window shows one,
    // and a banner of every advertisement seen in a long run would add up.
    static constexpr int bannersHeld = 2;

    explicit AdReceiver(QObject *parent = nullptr);
    ~AdReceiver() override;

    // Whether the window shows the banner area; mirrored to the service's `visible`.
    [[nodiscard]] bool advertisementEnabled() const { return mAdvertisementEnabled; }
    void setAdvertisementEnabled(bool enabled);

    // The name of an advertisement's banner in bannerProvider(): the id when it is letters,
    // digits, "-" and "_", else "~" and the id's UTF-8 in hexadecimal, so that any id, the
    // empty one included, makes an image address that names the banner unchanged.
    [[nodiscard]] static QString bannerName(const QString &id);

    // Banners by name (bannerName), as "image://bannerProvider/<name>", the last bannersHeld of
    // them. Never null.
    [[nodiscard]] QSharedPointer<Base::Qml::ImageProvider> bannerProvider() const;
    // The last valid advertisement; invalid until one arrived.
    [[nodiscard]] Feedback::Ad advertisement() const { return mAd; }

    // Opens the last advertisement's page and counts the click; nothing without one, or when
    // its address is not http or https.
    Q_INVOKABLE void showAdvertisement();

signals:
    // `text` is an HTML link "<a href="url">text</a>"; `banner` the name of the stored banner
    // (bannerName), empty when the advertisement has no picture.
    void advertisementReceived(const QString &url, const QString &text, const QString &banner);
    void advertisementEnabledChanged();

public slots:
    // Invalid records are ignored.
    virtual void onAdvertisementReceived(const Feedback::Ad &ad);

private:
    const QSharedPointer<Base::Qml::ImageProvider> mBannerProvider;
    Feedback::Ad mAd;
    bool mAdvertisementEnabled = false;
    Base::Logger<ViewModel::ApplicationChannel, AdReceiver> mLog;
};

} // namespace AppUtils::Qml
