// Opens arbitrary bytes the way a byte-stream input is opened, reads every packet and decodes
// the first audio stream. Any SDK error is an acceptable outcome for broken input; crashes,
// leaks and sanitizer reports are not.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/make_shared.hpp>

extern "C" {
#include <libavutil/log.h>
}

#include "pipeline/decoder.h"
#include "core/errors.h"
#include "ffmpeg/ff_routines.h"
#include "pipeline/input_stream.h"
#include "pipeline/media_splitter.h"

namespace {

using namespace vantel::media;

// Index of the first audio stream, or -1.
int find_audio_stream(media_splitter& splitter) {
    const std::uint32_t count = splitter.file_info()->streams_count();
    for (std::uint32_t i = 0; i < count; ++i) {
        if (splitter.get_stream_info(i)->decoder_info()->codec_type() == 1)
            return static_cast<int>(i);
    }
    return -1;
}

void read_input(const std::uint8_t* data, std::size_t size) {
    auto bytes = boost::make_shared<const std::vector<unsigned char>>(data, data + size);
    const media_splitter_ptr splitter =
        media_splitter::create(boost::make_shared<BufferInputStream>(bytes), "");
    const int audio = find_audio_stream(*splitter);
    audio_decoder_ptr decoder;
    if (audio >= 0) {
        decoder = audio_decoder::create(boost::dynamic_pointer_cast<audio_decoder_info>(
            splitter->get_stream_info(static_cast<std::uint32_t>(audio))->decoder_info()));
    }
    while (const media_packet_ptr packet = splitter->read_packet()) {
        if (decoder && packet->stream_index() == audio)
            (void)decoder->decode_timed(packet);
    }
    // Drain what the codec still holds, as at the end of a file.
    while (decoder && decoder->decode_timed(media_packet_ptr())->data->samples() > 0) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Broken input makes FFmpeg talk on every run; the fuzzer's own output is what matters.
    // The SDK sets FFmpeg's log level once, on first use: that comes first.
    vantel::media::details::dt_av_register_all();
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        read_input(data, size);
    } catch (const vantel::errors::dt_error&) {
    }
    return 0;
}
