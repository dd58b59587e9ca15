#include "base/proxyimageprovider.h"

namespace Base::Qml {

ProxyImageProvider::ProxyImageProvider(QQuickImageProvider *target)
    : QQuickImageProvider(target->imageType(), target->flags())
    , mTarget(target)
{
}

QImage ProxyImageProvider::requestImage(const QString &id, QSize *size,
                                        const QSize &requestedSize)
{
    return mTarget->requestImage(id, size, requestedSize);
}

QPixmap ProxyImageProvider::requestPixmap(const QString &id, QSize *size,
                                          const QSize &requestedSize)
{
    return mTarget->requestPixmap(id, size, requestedSize);
}

QQuickTextureFactory *ProxyImageProvider::requestTexture(const QString &id, QSize *size,
                                                         const QSize &requestedSize)
{
    return mTarget->requestTexture(id, size, requestedSize);
}

} // namespace Base::Qml
