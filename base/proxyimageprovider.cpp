/*
 * Forwards every image, pixmap and texture request to the wrapped provider under one mutex, so
 * requests from different threads run one at a time and the destructor waits for a running request
 * to return.
 */
#include "base/proxyimageprovider.h"

namespace Base::Qml {

// Copies the wrapped provider's image type and flags so that the engine treats the proxy as that
// same kind of provider; `target` must not be null.
ProxyImageProvider::ProxyImageProvider(QQuickImageProvider *target)
    : QQuickImageProvider(target->imageType(), target->flags())
    , mTarget(target)
{
}

ProxyImageProvider::~ProxyImageProvider()
{
    const std::lock_guard<std::mutex> lock(mRequests);
}

QImage ProxyImageProvider::requestImage(const QString &id, QSize *size,
                                        const QSize &requestedSize)
{
    const std::lock_guard<std::mutex> lock(mRequests);
    // A request arriving from another thread meanwhile waits on the lock until this one returns.
    return mTarget->requestImage(id, size, requestedSize);
}

QPixmap ProxyImageProvider::requestPixmap(const QString &id, QSize *size,
                                          const QSize &requestedSize)
{
    const std::lock_guard<std::mutex> lock(mRequests);
    return mTarget->requestPixmap(id, size, requestedSize);
}

QQuickTextureFactory *ProxyImageProvider::requestTexture(const QString &id, QSize *size,
                                                         const QSize &requestedSize)
{
    const std::lock_guard<std::mutex> lock(mRequests);
    return mTarget->requestTexture(id, size, requestedSize);
}

} // namespace Base::Qml
