#include "ffmpeg/convert/input_probe.h"

#include <algorithm>
#include <cstdint>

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
    const AVStream* s = context->streams[stream];
    double declared_ms = 0.0;
    if (s->duration != AV_NOPTS_VALUE && s->duration > 0)
        declared_ms = s->duration * av_q2d(s->time_base) * 1000.0;
    else if (context->duration != AV_NOPTS_VALUE && context->duration > 0)
        declared_ms = context->duration / 1000.0;
    // Codec delay and priming make honest files differ by a few frames.
    return declared_ms - delivered_ms > 500.0 + declared_ms * 0.02;
}

}  // namespace media
}  // namespace vantel
