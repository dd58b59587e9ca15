#pragma once

#include <QMetaType>
#include <QQuickImageProvider>

#include <mutex>

namespace Base::Qml {

// Lends a view model's image provider to one QML engine: the engine owns and deletes the
// proxy, the view model keeps the real provider, which must outlive the engine. Image,
// pixmap and texture providers only; requests run on whichever thread the engine uses.
class ProxyImageProvider : public QQuickImageProvider
{
public:
    explicit ProxyImageProvider(QQuickImageProvider *target);
    ~ProxyImageProvider() override;

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
    QPixmap requestPixmap(const QString &id, QSize *size, const QSize &requestedSize) override;
    QQuickTextureFactory *requestTexture(const QString &id, QSize *size,
                                         const QSize &requestedSize) override;

private:
    QQuickImageProvider *mTarget;
    // Held while a request runs and taken by the destructor: the engine waits for its image
    // thread inside Qt Core before it deletes the proxy, which ThreadSanitizer cannot see.
    std::mutex mRequests;
};

} // namespace Base::Qml

// View models offer pictures to their views through properties of this type.
Q_DECLARE_METATYPE(QQuickImageProvider *)
