/*
 * Implements the amplify filter as three stages. The input converter turns pushed blocks into
 * float. amplify_pending scales and clips every sample of that float block in place. The output
 * converter turns the block back into the filter's format, and read, format and samples are all
 * served from it. create builds the implementation and hands it to the public class.
 */
#include "ffmpeg/audio_filter_amplify.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include <boost/lexical_cast.hpp>

#include "media/audio_convert.h"
#include "media/setting_keys.h"

namespace vantel {
namespace media {
namespace {

class audio_filter_amplify_impl : public audio_filter::Impl {
public:
    // Members are initialised in declaration order, and each converter uses formats declared above
    // it. Both converters take the target format first and the source format second.
    explicit audio_filter_amplify_impl(const audio_format* format)
        : format_(audio_format::copy(format)),
          working_format_(audio_format::create(format->sample_rate(), dt_sample_flt,
                                               format->channels(), format->channel_layout())),
          input_(audio_convert::create(working_format_.get(), format_.get())),
          output_(audio_convert::create(format_.get(), working_format_.get())) {}

    void push_back(const audio_data* block) override {
        input_->push_back(block);
        amplify_pending();
    }

    // Each push runs amplify_pending, which moves every sample the input converter has ready into
    // the output, so those samples can be read at once.
    audio_data_ptr read(int frames) override { return output_->read(frames); }

    void push_bytes(const std::uint8_t* bytes, std::size_t size) override {
        input_->push_bytes(bytes, size);
        amplify_pending();
    }

    audio_format_ptr format() const override { return output_->format(); }
    std::size_t samples() const override { return output_->samples(); }

    void set_settings(const media_settings* settings) override {
        // A null settings object leaves the gain as it was.
        if (!settings)
            return;
        std::string text = settings->get(setting_keys::gain);
        try {
            gain_ = boost::lexical_cast<double>(text);
        } catch (const boost::bad_lexical_cast&) {
            // A parse that fails is retried with commas replaced by points: "1,5" fails the first
            // time and then gives 1.5. If the retry fails, the exception propagates and gain_ is
            // unchanged.
            std::replace(text.begin(), text.end(), ',', '.');
            gain_ = boost::lexical_cast<double>(text);
        }
    }

private:
    // Works on the block the input converter hands out, never on the caller's.
    void amplify_pending() {
        // Takes every sample the input converter currently holds, as one block.
        const audio_data_ptr block = input_->read(static_cast<int>(input_->samples()));
        std::uint8_t* frame = block->data();
        const int channels = block->channels();
        const int frames = block->samples();
        const std::int64_t stride = block->bytes_per_frame();
        // Frames are interleaved floats. Channel c lies at byte offset c*4 within each frame, and
        // frames are stride bytes apart. memcpy reads and writes them without relying on the
        // buffer's alignment.
        for (int i = 0; i < frames; ++i, frame += stride) {
            for (int c = 0; c < channels; ++c) {
                float sample;
                std::memcpy(&sample, frame + c * sizeof(float), sizeof sample);
                // Multiplies in double and clips: with gain 2.0, 0.6 becomes 1.2 and is clipped to
                // 1.0, while -0.3 becomes -0.6 and stays.
                sample = clip(static_cast<float>(static_cast<double>(sample) * gain_));
                std::memcpy(frame + c * sizeof(float), &sample, sizeof sample);
            }
        }
        block->commit();
        output_->push_back(block);
    }

    // A not-a-number sample fails both comparisons and stays as it is.
    static float clip(float sample) {
        if (sample > 1.0f)
            return 1.0f;
        if (sample < -1.0f)
            return -1.0f;
        return sample;
    }

    // Immutable after construction.
    const audio_format_ptr format_;
    const audio_format_ptr working_format_;
    const audio_convert_ptr input_;   // the filter's format -> float
    const audio_convert_ptr output_;  // float -> the filter's format
    double gain_ = 1.0;
};

}  // namespace

audio_filter_amplify_ptr audio_filter_amplify::create(const audio_format* format) {
    if (!format)
        BOOST_THROW_EXCEPTION(errors::invalid_pointer());
    auto impl = std::make_unique<audio_filter_amplify_impl>(format);
    // The unique_ptr owns the implementation until the public object holds it, so an exception
    // from new or from the constructor still frees it.
    audio_filter_amplify_ptr filter(new audio_filter_amplify(impl.get()));
    impl.release();
    return filter;
}

}  // namespace media
}  // namespace vantel
