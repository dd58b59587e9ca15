#include "ffmpeg/convert/input_probe.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/make_shared.hpp>

#include "ffmpeg/convert/input_file.h"
#include "pipeline/decoder_info.h"
#include "ffmpeg/ff_media_splitter.h"
#include "ffmpeg/ff_routines.h"

namespace vantel {
namespace media {
namespace {

void read_source_audio(media_splitter& splitter, source_audio_info& info,
                       probed_input& input) {
    const file_info_general_ptr general = splitter.file_info();
    info.streams_count = general->streams_count();
    info.format_names = general->format_name();
    for (std::uint32_t i = 0; i < info.streams_count; ++i) {
        const decoder_info_ptr decoder =
            splitter.get_stream_info(i)->decoder_info();
        if (decoder->codec_type() != AVMEDIA_TYPE_AUDIO)
            continue;
        input.audio_stream = static_cast<int>(i);
        info.codec_id = decoder->codec_id();
        info.bit_rate =
            source_bit_rate(decoder->bit_rate(), info.streams_count, general->bit_rate());
        info.has_bit_rate = info.bit_rate > 0;
        return;
    }
}

bool is_mov_family(const AVFormatContext* context) {
    return context->iformat && boost::algorithm::starts_with(context->iformat->name, "mov,");
}

// The length `stream` declares for itself in ms, 0 when only the container's is known. FFmpeg
// gives a stream without a length of its own the container's, and in Matroska, where the sound
// often ends before the picture, the container's length is the longest stream's.
double own_length_ms(const AVFormatContext* context, const AVStream* stream) {
    const double container_ms =
        context->duration != AV_NOPTS_VALUE && context->duration > 0 ? context->duration / 1000.0
                                                                     : 0.0;
    if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0)
        return context->nb_streams == 1 ? container_ms : 0.0;
    const double stream_ms = stream->duration * av_q2d(stream->time_base) * 1000.0;
    // MP4 keeps a length per track; elsewhere a length equal to the container's may be a copy.
    if (is_mov_family(context) || context->nb_streams == 1 ||
        std::abs(stream_ms - container_ms) > 1.0)
        return stream_ms;
    return 0.0;
}

}  // namespace

probed_input look_into_input(const std::string& path,
                             const boost::shared_ptr<Controller::Impl>& control,
                             source_audio_info& info) {
    probed_input input;
    try {
        input_file file = open_input_file(path, control);
        input.canceled = file.canceled;
        if (!file.context)
            return input;
        input.file = file.status;
        input.splitter = boost::make_shared<ff_media_splitter>(file.context);
        input.context = file.context;
        read_source_audio(*input.splitter, info, input);
    } catch (...) {
        // The chosen path meets the same failure and reports it.
    }
    return input;
}

void discard_streams_except(AVFormatContext* context, std::initializer_list<int> kept) {
    for (unsigned i = 0; i < context->nb_streams; ++i)
        if (std::find(kept.begin(), kept.end(), static_cast<int>(i)) == kept.end())
            context->streams[i]->discard = AVDISCARD_ALL;
}

bool input_cut_short(const AVFormatContext* context, int stream, double delivered_ms) {
    if (!context || stream < 0 || static_cast<unsigned>(stream) >= context->nb_streams ||
        context->duration_estimation_method != AVFMT_DURATION_FROM_STREAM)
        return false;
    const double declared_ms = own_length_ms(context, context->streams[stream]);
    // Codec delay and priming make honest files differ by a few frames.
    return declared_ms > 0.0 && declared_ms - delivered_ms > 500.0 + declared_ms * 0.02;
}

}  // namespace media
}  // namespace vantel
