#pragma once

#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace Base {

// Small image helpers. Pixmap and icon functions need a QGuiApplication and belong to the
// GUI thread; the byte tests and the resource-name rule may run anywhere.
class Graphics
{
public:
    Graphics() = delete;

    // The image at `path` at its own size; null when it cannot be read.
    [[nodiscard]] static QPixmap iconPixmap(const QString &path);
    // A copy in which every pixel keeps its alpha and takes `color`.
    [[nodiscard]] static QPixmap tintPixmap(const QPixmap &pixmap, const QColor &color);
    [[nodiscard]] static QIcon tintIcon(const QIcon &icon, const QColor &color);
    // For a ratio above 1, ".png" and ".gif" (any case) become "@2x.png" and "@2x.gif".
    [[nodiscard]] static QString deviceDependentResource(const QString &path,
                                                         double devicePixelRatio);
    [[nodiscard]] static bool isJpeg(const QByteArray &bytes);
    [[nodiscard]] static bool isPng(const QByteArray &bytes);
};

} // namespace Base
