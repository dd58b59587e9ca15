/*
 * Tests ffmpeg_video_encoder as configured from media_settings: which bad settings it refuses and
 * with what error, and how settings land in the AVCodecContext. It also tests how pushed pictures
 * turn into packets and, through the encoder and muxer factories, that an mjpeg picture written
 * beside an mp3 stream becomes an attached cover. A log capture class then checks what
 * dt_show_option_classes prints about the encoding options of a class and its child classes.
 * Pictures come from dt_create_picture wrapped in ff_video_data, and packets are taken with pop
 * until it returns null.
 */
#include "ffmpeg/ff_video_encoder.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include "media/audio_format.h"
#include "ffmpeg/encoder_factory.h"
#include "ffmpeg/ff_picture.h"
#include "ffmpeg/ff_video_data.h"
#include "ffmpeg/media_muxer_creator.h"
#include "media/media_data_timed.h"
#include "media/media_packet.h"
#include "output_test_support.h"

namespace vantel {
namespace media {
namespace {

// The smallest settings that build an mjpeg encoder; tests change single keys with set to reach
// each failure. A frame rate of 1 gives a time base of one second.
media_settings_ptr cover_settings(int width, int height) {
    return media_settings::create()
        ->set("video-codec", "mjpeg")
        ->set("video-pixfmt", "PIX_FMT_YUVJ420P")
        ->set("width", width)
        ->set("height", height)
        ->set("video-frame-rate", "1");
}

// A grey picture with a brighter diagonal.
video_data_ptr make_picture(dt_pixel_format_t format, int width, int height) {
    const AVFramePtr frame = dt_create_picture(format, width, height);
    // Writes three planes, so the format must be planar with three planes. Chroma rows are halved,
    // rounding up, and every byte up to the line size is set, padding included.
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? height : (height + 1) / 2;
        for (int r = 0; r < rows; ++r)
            for (int i = 0; i < frame->linesize[plane]; ++i)
                frame->data[plane][r * frame->linesize[plane] + i] =
                    plane == 0 && i == r ? 235 : 128;
    }
    return boost::make_shared<ff_video_data>(frame, width, height, format);
}


// Only video_encoder_queue::error is caught and compared; any other exception leaves the function
// and fails the test.
void expect_message(const std::function<void()>& make, const char* message) {
    try {
        make();
        ADD_FAILURE() << "no error";
    } catch (const video_encoder_queue::error& e) {
        EXPECT_STREQ(e.what(), message);
    }
}

TEST(FfmpegVideoEncoder, RefusesBadSettingsInReadingOrder) {
    // Returns a callable, so construction and its throw happen inside expect_message or
    // EXPECT_THROW.
    const auto make = [](const media_settings_ptr& s) {
        return [s] { ffmpeg_video_encoder encoder(s); };
    };
    expect_message(make(nullptr), "video encoder: invalid settings");
    expect_message(make(cover_settings(8, 8)->set("video-codec", "no-such-codec")),
                   "video encoder: could't find codec");
    // Without width and height, converting the missing size fails before the pixel format is
    // judged. With a size given, rgb24 is refused as not implemented.
    EXPECT_THROW(make(media_settings::create()
                          ->set("video-codec", "mjpeg")
                          ->set("video-pixfmt", "PIX_FMT_RGB24"))(),
                 boost::bad_lexical_cast);
    EXPECT_THROW(make(cover_settings(8, 8)->set("video-pixfmt", "PIX_FMT_RGB24"))(),
                 errors::not_implemented);
    EXPECT_THROW(make(cover_settings(8, 8)->set("video-frame-rate", "fast"))(),
                 boost::bad_lexical_cast);
    // The [int] suffix makes the value convert as an integer, so 1.5 fails.
    EXPECT_THROW(make(cover_settings(8, 8)->set("ffmpeg/video/b[int]", "1.5"))(),
                 boost::bad_lexical_cast);
}

TEST(FfmpegVideoEncoder, SettingsReachTheCodecContext) {
    // A frame rate of 2,5 becomes the time base 2/5, and bitrate decides bit_rate over the codec
    // option b set to 1000.
    ffmpeg_video_encoder encoder(cover_settings(32, 16)
                                     ->set("video-frame-rate", "2,5")
                                     ->set("ffmpeg/video/b[int]", "1000")
                                     ->set("ffmpeg/video/g[int]", "7")
                                     ->set("bitrate", "5000"));
    const auto* context = static_cast<const AVCodecContext*>(encoder.codec_context());
    EXPECT_EQ(context->width, 32);
    EXPECT_EQ(context->height, 16);
    EXPECT_EQ(context->pix_fmt, AV_PIX_FMT_YUVJ420P);
    EXPECT_EQ(context->time_base.num, 2);
    EXPECT_EQ(context->time_base.den, 5);
    EXPECT_EQ(context->gop_size, 7);
    EXPECT_EQ(context->bit_rate, 5000);
}

TEST(FfmpegVideoEncoder, OnePictureGivesOnePacketWithoutTimeStamp) {
    ffmpeg_video_encoder encoder(cover_settings(64, 48));
    encoder.open();
    // A height of 32 and the wrong pixel format are both refused against the 64x48 yuvj420p the
    // settings chose, and neither leaves a packet behind.
    expect_message([&] { encoder.push(make_picture(dt_pix_fmt_yuvj420p, 64, 32).get()); },
                   "video encoder: invalid video format");
    expect_message([&] { encoder.push(make_picture(dt_pix_fmt_yuv420p, 64, 48).get()); },
                   "video encoder: invalid video format");
    EXPECT_FALSE(encoder.pop());

    // A plain push has no time, so the packet carries AV_NOPTS_VALUE; exactly one packet comes out
    // per picture.
    encoder.push(make_picture(dt_pix_fmt_yuvj420p, 64, 48).get());
    const media_packet_ptr packet = encoder.pop();
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->pts(), AV_NOPTS_VALUE);
    EXPECT_EQ(packet->media_type(), 0);
    EXPECT_GT(packet->size(), 100);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(packet->data()), 2), "\xFF\xD8");
    EXPECT_FALSE(encoder.pop());

    media_data_timed<video_data> timed{make_picture(dt_pix_fmt_yuvj420p, 64, 48), 0, 3000.9};
    encoder.push_timed(&timed);
    EXPECT_EQ(encoder.pop()->pts(), 3) << "milliseconds in a time base of 1 s";
    // Pushing null adds no packet.
    encoder.push_timed(nullptr);
    EXPECT_FALSE(encoder.pop());
}

TEST(FfmpegVideoEncoder, Mp3WithCoverShowsAttachedPicture) {
    test::scratch_dir dir;
    const std::string path = dir.file("cover.mp3");
    const audio_format_ptr format = audio_format::create(44100, dt_sample_s16, 2, 3);
    // Both encoders come from the factories under the same name. Their codec contexts fix the
    // muxer's stream order, audio at 0 and the cover at 1, matching the indices given to
    // write_packet.
    const audio_encoder_queue_ptr audio = create_audio_encoder(
        "vantel/ffmpeg", format.get(), media_settings::create()->set("audio-codec", "libmp3lame"));
    const video_encoder_queue_ptr cover = create_video_encoder("vantel/ffmpeg", cover_settings(320, 180));
    ASSERT_TRUE(audio && cover);
    const media_muxer_ptr muxer = media_muxer_creator::create(
        "ffmpeg/mp3", path, {audio->codec_context(), cover->codec_context()});
    // Encoders open before the muxer, and the cover packet is written before any audio.
    audio->open();
    cover->open();
    muxer->open();
    cover->push(make_picture(dt_pix_fmt_yuvj420p, 320, 180).get());
    while (const media_packet_ptr packet = cover->pop())
        muxer->write_packet(packet, 1);
    audio->push(test::make_sine(*format, 44100, 0));
    audio->flush();
    while (const media_packet_ptr packet = audio->pop())
        muxer->write_packet(packet, 0);
    muxer->close();

    // ffprobe must report the mjpeg stream with the attached_pic disposition.
    const nlohmann::json report = test::probe(path);
    ASSERT_EQ(report["streams"].size(), 2U) << report.dump();
    EXPECT_EQ(report["streams"][0]["codec_name"], "mp3");
    const auto& picture = report["streams"][1];
    EXPECT_EQ(picture["codec_name"], "mjpeg");
    EXPECT_EQ(picture["width"], 320);
    EXPECT_EQ(picture["disposition"]["attached_pic"], 1);
}

// FFmpeg's log, collected while it lives; each capture starts empty.
class ffmpeg_log_capture {
public:
    // Clears the shared text, then routes every FFmpeg log call to collect. The destructor puts
    // back FFmpeg's default callback, so two captures must not overlap.
    ffmpeg_log_capture() {
        {
            std::lock_guard<std::mutex> lock(mutex());
            text_ref().clear();
        }
        av_log_set_callback(&collect);
    }
    ~ffmpeg_log_capture() { av_log_set_callback(&av_log_default_callback); }

    static std::string text() {
        std::lock_guard<std::mutex> lock(mutex());
        return text_ref();
    }

private:
    // Keeps every level and ignores the context pointer; vsnprintf cuts a message longer than 4095
    // characters.
    static void collect(void*, int, const char* format, va_list arguments) {
        char line[4096];
        std::vsnprintf(line, sizeof line, format, arguments);
        std::lock_guard<std::mutex> lock(mutex());
        text_ref() += line;
    }
    // Function-local statics, because the callback is a plain function pointer with no object to
    // reach.
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::string& text_ref() {
        static std::string t;
        return t;
    }
};

struct option_class_case {
    const char* name;
    // A function rather than a stored pointer, since the class pointer comes from a call into
    // FFmpeg.
    const AVClass* (*option_class)();
    const char* shown;   // an option of the class or of a child class
    const char* hidden;  // one without the required flags
};

void PrintTo(const option_class_case& c, std::ostream* out) { *out << c.name; }

class OptionClassDiagnostic : public testing::TestWithParam<option_class_case> {};

TEST_P(OptionClassDiagnostic, ShowsTheEncodingOptionsOfTheClassAndItsChildren) {
    const option_class_case& c = GetParam();
    const ffmpeg_log_capture capture;
    dt_show_option_classes(c.option_class(), AV_OPT_FLAG_ENCODING_PARAM);
    const std::string text = ffmpeg_log_capture::text();
    // An option appears in the log as a dash, its name and a space; the space stops a longer name
    // that starts the same from matching.
    EXPECT_NE(text.find(std::string("-") + c.shown + " "), std::string::npos);
    EXPECT_EQ(text.find(std::string("-") + c.hidden + " "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Classes, OptionClassDiagnostic,
    testing::Values(
        // The MP3 encoder's options come from a child class of the codec context's, whose
        // own decoding options stay out.
        option_class_case{"codec_and_encoders", [] { return avcodec_get_class(); }, "reservoir",
                          "lowres"},
        // The MP4 muxer's own options come from a child class of the container's.
        option_class_case{"container_and_muxers", [] { return avformat_get_class(); },
                          "movflags", "probesize"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace media
}  // namespace vantel
