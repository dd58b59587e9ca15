/*
 * Paints the latest SDK frame letterboxed on black. setFrame drops the cached QImage, and paint
 * rebuilds it over the frame's first plane before drawing it into the rectangle targetRect
 * computes.
 */
#include "application/videosurface.h"

#include <QPainter>

namespace Multimedia::Qml {

VideoSurface::VideoSurface(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
}

void VideoSurface::setFrame(const vantel::media::video_data_ptr &frame)
{
    if (frame == mFrame)
        return;
    // Reset before the frame changes, because the image points into the old frame's bytes.
    mImage.reset();
    mFrame = frame;
    update();
}

QRect VideoSurface::targetRect(const QSizeF &item, const QSize &image)
{
    if (image.isEmpty() || item.isEmpty())
        return {};
    const int itemWidth = int(item.width());
    const int itemHeight = int(item.height());
    // An item wider than the image gets full height, with the width scaled and centred; for
    // example, item 200x100 with image 100x100 gives width 100*100/100 = 100 at x (200-100)*0.5 =
    // 50.
    if (item.width() / item.height() > double(image.width()) / image.height()) {
        const int width = itemHeight * image.width() / image.height();
        return {int((itemWidth - width) * 0.5), 0, width, itemHeight};
    }
    const int height = itemWidth * image.height() / image.width();
    return {0, int((itemHeight - height) * 0.5), itemWidth, height};
}

void VideoSurface::paint(QPainter *painter)
{
    painter->fillRect(QRect(0, 0, int(width()), int(height())), Qt::black);
    if (mFrame && !mImage && mFrame->plane_data(0)) {
        mImage.emplace(mFrame->plane_data(0), mFrame->width(), mFrame->height(),
                       mFrame->line_size(0), QImage::Format_RGB888);
    }
    if (mImage && !mImage->isNull())
        painter->drawImage(targetRect(size(), mImage->size()), *mImage);
}

} // namespace Multimedia::Qml
