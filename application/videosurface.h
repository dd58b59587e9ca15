#pragma once

#include "media/video_data.h"

#include <QImage>
#include <QQuickPaintedItem>

#include <optional>

namespace Multimedia::Qml {

// Paints one SDK picture (packed 24-bit RGB, not checked) scaled to fit, centred on black.
// The image reads the picture's bytes in place; the item keeps the picture for as long.
// GUI thread only.
class VideoSurface : public QQuickPaintedItem
{
    Q_OBJECT
public:
    explicit VideoSurface(QQuickItem *parent = nullptr);

    // A new picture repaints the whole item; the same one again does nothing.
    void setFrame(const vantel::media::video_data_ptr &frame);

    void paint(QPainter *painter) override;

    // Where an image of `image` size lands in an item of `item` size.
    [[nodiscard]] static QRect targetRect(const QSizeF &item, const QSize &image);

private:
    vantel::media::video_data_ptr mFrame;
    std::optional<QImage> mImage; // built over mFrame's bytes at the next paint
};

} // namespace Multimedia::Qml
