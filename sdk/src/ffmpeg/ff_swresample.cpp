/*
 * Implements audio_convert::create and the libswresample converter behind it. When the two formats
 * match in every field, create returns a plain FIFO of the output format. Otherwise
 * ff_swresample_impl passes each pushed block through an SwrContext built by swr_alloc_set_opts_
 * and queues the converted frames in an output FIFO, which read drains. Each conversion writes
 * into one reused scratch buffer that is handed to the FIFO with dt_buffer_borrow, and a null
 * block flushes the resampler.
 */
#include "ffmpeg/ff_swresample.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
}

#include "media/audio_fifo.h"
#include "util/fixed_memory_buffer.h"

namespace vantel {
namespace media {

// The casts from the SDK's sample-format values to AVSampleFormat in swr_alloc_set_opts_ depend on
// these values matching.
static_assert(channel_layout_stereo == AV_CH_LAYOUT_STEREO);
static_assert(int{dt_sample_flt} == int{AV_SAMPLE_FMT_FLT} &&
              int{dt_sample_s16} == int{AV_SAMPLE_FMT_S16} &&
              int{dt_sample_fltp} == int{AV_SAMPLE_FMT_FLTP} &&
              int{dt_sample_dblp} == int{AV_SAMPLE_FMT_DBLP});

namespace {

// Lower bound, in output frames, on the buffer offered to a flush call.
constexpr std::int64_t flush_frames = 1024;

// The format's channel mask is used only when it is non-zero, has exactly one bit per channel and
// FFmpeg accepts it. Otherwise FFmpeg's default layout for the channel count is used, so a stereo
// mask on a 6-channel format falls back to the default 6-channel layout.
AVChannelLayout layout_of(const audio_format& format) {
    AVChannelLayout layout{};
    const std::uint64_t mask = format.channel_layout();
    if (mask && av_popcount64(mask) == format.channels() &&
        av_channel_layout_from_mask(&layout, mask) == 0)
        return layout;
    av_channel_layout_default(&layout, format.channels());
    return layout;
}

class ff_swresample_impl : public audio_buffer::Impl {
public:
    // context_ is declared and built first, so a pair FFmpeg rejects throws before the FIFO is
    // created.
    ff_swresample_impl(const audio_format* input, const audio_format* output)
        : context_(swr_alloc_set_opts_(input, output)),
          output_fifo_(audio_buffer::create(0, output)),
          input_(audio_format::copy(input)),
          output_(audio_format::copy(output)) {}

    void push_back(const audio_data* block) override {
        if (!block) {
            // Drain until the delay line is empty, so nothing is cut off at the end.
            while (convert(nullptr, 0) > 0) {
            }
            return;
        }
        // The block is read in the input format; its frames are counted by that format's frame
        // size, so a block described otherwise cannot make FFmpeg read past its end.
        const auto frames = static_cast<int>(static_cast<std::int64_t>(block->size()) /
                                             input_->bytes_per_frame());
        // A block shorter than one frame is dropped without calling FFmpeg.
        if (frames > 0)
            convert(block->data(), frames);
    }

    audio_data_ptr read(int frames) override { return output_fifo_->read(frames); }
    // These bytes bypass the resampler and go straight into the output queue, so they must already
    // be in the output format.
    void push_bytes(const std::uint8_t* bytes, std::size_t size) override {
        output_fifo_->push_bytes(bytes, size);
    }
    audio_format_ptr format() const override { return output_fifo_->format(); }
    std::size_t samples() const override { return output_fifo_->samples(); }

private:
    // Converts `frames` frames at `data` (null: flush) and queues the result; returns the
    // number of frames queued.
    int convert(const std::uint8_t* data, int frames) {
        // swr_get_delay is asked in input-rate units, so the buffered input plus the new frames
        // are rescaled to the output rate, rounding up. Example: no delay and 1024 frames from
        // 44100 to 48000 Hz gives 1114.56, rounded up to 1115.
        std::int64_t capacity = av_rescale_rnd(
            swr_get_delay(context_.get(), input_->sample_rate()) + frames,
            output_->sample_rate(), input_->sample_rate(), AV_ROUND_UP);
        // A flush may hold a few frames more than the delay tells; the caller loops until dry.
        if (!data)
            capacity = std::max<std::int64_t>(capacity, flush_frames);
        const auto out_frame_bytes = static_cast<std::size_t>(output_->bytes_per_frame());
        // The scratch buffer is sized for the full capacity in output frames.
        std::uint8_t* memory = memory_.get_buffer(static_cast<std::size_t>(capacity) * out_frame_bytes);

        // The output planes are spaced `capacity` frames apart, so each has room for the most
        // swr_convert may write.
        const std::vector<std::uint8_t*> out = planes(memory, *output_, capacity);
        const std::vector<std::uint8_t*> in =
            data ? planes(const_cast<std::uint8_t*>(data), *input_, frames)
                 : std::vector<std::uint8_t*>();
        // The return is frames written per channel; on a flush the input is null and frames is 0.
        const int converted =
            swr_convert(context_.get(), const_cast<std::uint8_t**>(out.data()),
                        static_cast<int>(capacity),
                        data ? const_cast<const std::uint8_t**>(in.data()) : nullptr, frames);
        if (converted < 0)
            VANTEL_THROW_FF_CODE(ff_swresample::error(), "swr_convert", converted);
        // Nothing written: on a flush this ends the caller's drain loop.
        if (converted == 0)
            return 0;

        const std::size_t size = static_cast<std::size_t>(output_->bytes_for_samples(converted));
        // Example: stereo float planar, capacity 1115, 1000 frames converted; if size covers those
        // 1000 frames, line is 4000 bytes and plane 1 moves from offset 4460 down to 4000. memmove
        // is needed because source and destination can overlap.
        if (sample_format_is_planar(output_->sample_format()) && converted < capacity) {
            // FIFO blocks lay their planes end to end; close the gaps left by the capacity.
            const std::size_t line = size / static_cast<std::size_t>(output_->channels());
            for (std::size_t i = 1; i < out.size(); ++i)
                std::memmove(memory + i * line, out[i], line);
        }
        // The block borrows memory_, which the next conversion overwrites.
        const audio_data_common result(output_.get(), memory, size, dt_buffer_borrow);
        output_fifo_->push_back(&result);
        return converted;
    }

    // One pointer per plane: planar formats get one per channel, `frames` samples apart.
    static std::vector<std::uint8_t*> planes(std::uint8_t* data, const audio_format& format,
                                             std::int64_t frames) {
        // An interleaved format has one plane holding all channels.
        if (!sample_format_is_planar(format.sample_format()))
            return {data};
        // Example: planar stereo float has 8 bytes per frame, so each plane takes 4 × frames
        // bytes.
        const std::int64_t line = format.bytes_per_frame() / format.channels() * frames;
        std::vector<std::uint8_t*> out(static_cast<std::size_t>(format.channels()));
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = data + static_cast<std::int64_t>(i) * line;
        return out;
    }

    // Immutable after construction.
    const SwrContextPtr context_;
    const audio_buffer_ptr output_fifo_;
    const audio_format_ptr input_;
    const audio_format_ptr output_;
    // Reused by every conversion; never shrinks.
    utils::fixed_memory_buffer memory_;
};

// Any difference in a single field sends create down the resampling path.
bool same_format(const audio_format& a, const audio_format& b) {
    return a.bits_per_sample() == b.bits_per_sample() && a.channels() == b.channels() &&
           a.channel_layout() == b.channel_layout() && a.bytes_per_frame() == b.bytes_per_frame() &&
           a.sample_format() == b.sample_format() && a.sample_rate() == b.sample_rate();
}

}  // namespace

// Both layouts are released as soon as swr_alloc_set_opts2 returns, on success and on failure
// alike.
SwrContextPtr swr_alloc_set_opts_(const audio_format* in, const audio_format* out) {
    if (!in || !out)
        BOOST_THROW_EXCEPTION(errors::invalid_pointer());
    AVChannelLayout in_layout = layout_of(*in);
    AVChannelLayout out_layout = layout_of(*out);
    SwrContext* raw = nullptr;
    const int r = swr_alloc_set_opts2(
        &raw, &out_layout, static_cast<AVSampleFormat>(out->sample_format()), out->sample_rate(),
        &in_layout, static_cast<AVSampleFormat>(in->sample_format()), in->sample_rate(), 0, nullptr);
    av_channel_layout_uninit(&in_layout);
    av_channel_layout_uninit(&out_layout);
    SwrContextPtr context = make_swr_context_ptr(raw);
    // Out of memory shows up either as ENOMEM or as a success that left no context.
    if (r == AVERROR(ENOMEM) || (r >= 0 && !context))
        BOOST_THROW_EXCEPTION(errors::bad_alloc());
    if (r < 0)
        VANTEL_THROW_FF_CODE(ff_swresample::error(), "swr_alloc_set_opts2", r);
    if (const int init = swr_init(context.get()); init < 0)
        VANTEL_THROW_FF_CODE(ff_swresample::error(), "swr_init", init);
    return context;
}

ff_swresample::ff_swresample(const audio_format* input, const audio_format* output)
    : audio_convert(new ff_swresample_impl(input, output)) {}

// The argument order here is (output, input), the reverse of the ff_swresample constructor.
// Identical formats get a FIFO, planar or interleaved to match the output, with no FFmpeg context
// at all.
audio_convert_ptr audio_convert::create(const audio_format* output, const audio_format* input) {
    if (!output || !input)
        BOOST_THROW_EXCEPTION(errors::invalid_pointer());
    if (same_format(*output, *input)) {
        return boost::make_shared<audio_convert>(
            sample_format_is_planar(output->sample_format()) ? details::make_planar_fifo(output)
                                                             : details::make_interleaved_fifo(output));
    }
    return boost::make_shared<ff_swresample>(input, output);
}

}  // namespace media
}  // namespace vantel
