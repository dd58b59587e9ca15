/*
 * Checks how the QML video surface paints a decoded frame. Pictures are white RGB24 FFmpeg frames
 * of a chosen size. render paints the surface into a red-filled image of the item's size, and
 * litArea takes the bounding box of the pixels that are not black. Red counts as lit, so the
 * surface must paint everything outside the picture black. The cases cover no frame, fitting with
 * the aspect ratio kept and centred, and replacing or clearing the frame.
 */
#include "application/videosurface.h"

#include "ffmpeg/av_ptr.h"
#include "ffmpeg/ff_video_data.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <QImage>
#include <QPainter>
#include <QtTest>

#include <cstring>

using Multimedia::Qml::VideoSurface;

namespace {

// A white RGB24 picture.
vantel::media::video_data_ptr whitePicture(int width, int height)
{
    // av_frame_get_buffer allocates planes for the width, height and format set just before; a
    // failure gives a null picture.
    auto frame = vantel::media::make_frame_ptr(av_frame_alloc());
    frame->width = width;
    frame->height = height;
    frame->format = vantel::media::dt_pix_fmt_rgb24;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return {};
    for (int y = 0; y < height; ++y)
        std::memset(frame->data[0] + y * frame->linesize[0], 0xff, width * 3);
    return boost::make_shared<vantel::media::ff_video_data>(frame, width, height,
                                                            vantel::media::dt_pix_fmt_rgb24);
}

QImage render(VideoSurface &surface)
{
    QImage image(int(surface.width()), int(surface.height()), QImage::Format_RGB32);
    image.fill(Qt::red); // whatever the item does not paint stays red
    QPainter painter(&image);
    surface.paint(&painter);
    return image;
}

// The bounding box of the pixels that are not black.
QRect litArea(const QImage &image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != qRgb(0, 0, 0))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

} // namespace

class TestVideoSurface : public QObject
{
    Q_OBJECT
private slots:
    void withoutPictureIsBlack();
    void pictureIsFittedAndCentred_data();
    void pictureIsFittedAndCentred();
    void newPictureIsShown();
};

void TestVideoSurface::withoutPictureIsBlack()
{
    VideoSurface surface;
    surface.setSize(QSizeF(40, 30));
    QCOMPARE(litArea(render(surface)), QRect());
}

void TestVideoSurface::pictureIsFittedAndCentred_data()
{
    QTest::addColumn<QSize>("item");
    QTest::addColumn<QRect>("expected");

    // 160 by 90 in 400 by 400 scales by 2.5 to 400 by 225, leaving 87.5 rows above and below, so
    // the lit rows begin at 87.
    QTest::newRow("square item") << QSize(400, 400) << QRect(0, 87, 400, 225);
    // Into 400 by 100 the scale is 100/90, giving a width near 177.8 and a left offset near 111.1,
    // so columns 111 to 287 are lit.
    QTest::newRow("wide item") << QSize(400, 100) << QRect(111, 0, 177, 100);
    QTest::newRow("same shape") << QSize(320, 180) << QRect(0, 0, 320, 180);
}

void TestVideoSurface::pictureIsFittedAndCentred()
{
    QFETCH(QSize, item);
    QFETCH(QRect, expected);

    VideoSurface surface;
    surface.setSize(item);
    surface.setFrame(whitePicture(160, 90));
    const QImage image = render(surface);
    QCOMPARE(litArea(image), expected);
    // The white centre shows that the lit box is filled by the frame itself.
    QCOMPARE(image.pixel(expected.center()), qRgb(255, 255, 255));
}

void TestVideoSurface::newPictureIsShown()
{
    VideoSurface surface;
    surface.setSize(QSizeF(400, 400));
    surface.setFrame(whitePicture(160, 90));
    QCOMPARE(litArea(render(surface)), QRect(0, 87, 400, 225));
    // A portrait frame moves the black bars to the sides, with the picture 225 wide starting at
    // column 87.
    surface.setFrame(whitePicture(90, 160));
    QCOMPARE(litArea(render(surface)), QRect(87, 0, 225, 400));
    // An empty pointer clears the picture, and the item paints all black again.
    surface.setFrame({});
    QCOMPARE(litArea(render(surface)), QRect());
}

QTEST_MAIN(TestVideoSurface)
#include "tst_videosurface.moc"
