/*
 * Receives advertisements from the process-wide advertisement service, keeps the last valid one,
 * and emits it as an escaped HTML link plus a banner name whose picture the shared image provider
 * serves. The constructor connects only to a service that exists at that moment.
 * setAdvertisementEnabled passes visibility on to the service, and showAdvertisement reuses the
 * kept record to open its page and count the click.
 */
#include "application/adreceiver.h"

#include "base/boundedtext.h"
#include "base/imageprovider.h"
#include "base/webaddress.h"
#include "feedback/analytics.h"

#include <QDesktopServices>
#include <QUrl>

#include <algorithm>

namespace AppUtils::Qml {

namespace {

const QString category = QStringLiteral("Advertisement");

bool isPlainName(const QString &id)
{
    // The empty check comes first because std::all_of is true on an empty range.
    return !id.isEmpty() && std::all_of(id.begin(), id.end(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-')
            || c == QLatin1Char('_');
    });
}

} // namespace

QString AdReceiver::bannerName(const QString &id)
{
    // The window asks for "image://bannerProvider/<name>": an empty name drew an empty box,
    // and a name with "%" came back from the address as another. Letters, digits, "-" and
    // "_" are the same in any part of an address.
    return isPlainName(id) ? id : QLatin1Char('~') + QString::fromLatin1(id.toUtf8().toHex());
}

AdReceiver::AdReceiver(QObject *parent)
    : QObject(parent)
    , mBannerProvider(QSharedPointer<Base::Qml::ImageProvider>::create(Qt::KeepAspectRatio))
{
    qRegisterMetaType<AdReceiver *>("AppUtils::Qml::AdReceiver *");
    mBannerProvider->setMaximumCount(bannersHeld);
    if (auto *service = Feedback::Advertisement::instance()) {
        connect(service, &Feedback::Advertisement::retreived, this,
                &AdReceiver::onAdvertisementReceived);
    }
}

AdReceiver::~AdReceiver() = default;

void AdReceiver::setAdvertisementEnabled(bool enabled)
{
    // Setting the current value again returns early, so neither the signal nor the service call
    // repeats.
    if (mAdvertisementEnabled == enabled)
        return;
    mAdvertisementEnabled = enabled;
    emit advertisementEnabledChanged();
    if (auto *service = Feedback::Advertisement::instance())
        service->setVisible(enabled);
}

QSharedPointer<Base::Qml::ImageProvider> AdReceiver::bannerProvider() const
{
    return mBannerProvider;
}

void AdReceiver::onAdvertisementReceived(const Feedback::Ad &ad)
{
    if (!ad.valid)
        return;
    mAd = ad;
    // The feed is remote text: neither its address nor its text may add markup.
    const QString text = Base::boundedText(ad.text, textLength);
    // Escaping follows bounding, so the limit counts visible characters: a text x<y with address
    // a"b gives <a href="a&quot;b">x&lt;y</a>.
    const QString link = QStringLiteral("<a href=\"%1\">%2</a>")
                             .arg(ad.url.toHtmlEscaped(), text.toHtmlEscaped());
    QString banner;
    if (!ad.banner.isNull()) {
        banner = bannerName(ad.id);
        mBannerProvider->addPixmap(banner, ad.banner);
    }
    emit advertisementReceived(ad.url, link, banner);
    // Counted for each valid advertisement received, whether or not the banner area is enabled.
    Feedback::Analytics::addEvent(category, QStringLiteral("Show"), ad.id, boost::none, true);
}

void AdReceiver::showAdvertisement()
{
    if (!mAd.valid)
        return;
    // An address that webAddressFromNetwork does not accept comes back empty: it is logged, and
    // nothing is opened or counted.
    const QUrl url = Base::webAddressFromNetwork(mAd.url);
    if (url.isEmpty()) {
        mLog.warning(
            QStringLiteral("Advertisement %1 links to no web page: not opened").arg(mAd.id));
        return;
    }
    QDesktopServices::openUrl(url);
    Feedback::Analytics::addEvent(category, QStringLiteral("Click"), mAd.id, boost::none, true);
}

} // namespace AppUtils::Qml
