#pragma once

#include <QQuickImageProvider>

namespace Base::Qml {

// Lends a view model's image provider to a view's engine: the engine owns and deletes the
// proxy, the provider stays with its view model, which must outlive the engine. Calls run
// on whatever thread the engine uses and go straight to the target.
class ProxyImageProvider : public QQuickImageProvider
{
public:
    explicit ProxyImageProvider(QQuickImageProvider *target);

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
    QPixmap requestPixmap(const QString &id, QSize *size, const QSize &requestedSize) override;

private:
    QQuickImageProvider *const mTarget; // not owned
};

} // namespace Base::Qml
