// Encoders made by name. A factory name is "vantel/" followed by a registered name; tokens after
// the second "/" are ignored. Registered: audio "ffmpeg"; video "ffmpeg" and "ppm". The built-in
// names are present from the first lookup on, whatever the linker keeps of static objects.
// Any thread may create encoders.
#pragma once

#include <atomic>
#include <string>
#include <type_traits>

#include <boost/function.hpp>

#include "pipeline/audio_encoder_queue.h"
#include "media/media_settings.h"
#include "pipeline/video_encoder_queue.h"

namespace vantel {
namespace media {

using audio_encoder_creator = boost::function<audio_encoder_queue::Impl*(const media_settings_ptr&)>;
using video_encoder_creator = boost::function<video_encoder_queue::Impl*(const media_settings_ptr&)>;

// The encoder gets a copy of `settings` (null: empty) with the four keys of `input_format`
// (the samples that will be pushed; null: none) merged in; the caller's map is not changed.
// Empty handle for an unregistered name. Throws errors::invalid_operation for a name whose first
// token is not "vantel" or that has no second token; the encoder's own errors pass through.
[[nodiscard]] audio_encoder_queue_ptr create_audio_encoder(const std::string& name,
                                                           const audio_format* input_format,
                                                           const media_settings_ptr& settings);

// As above; `settings` is passed on unchanged (null included).
[[nodiscard]] video_encoder_queue_ptr create_video_encoder(const char* name,
                                                           const media_settings_ptr& settings);
[[nodiscard]] video_encoder_queue_ptr create_video_encoder(const std::string& name,
                                                           const media_settings_ptr& settings);
// The name is read from the key "video_encoder".
[[nodiscard]] video_encoder_queue_ptr create_video_encoder(const media_settings_ptr& settings);
[[nodiscard]] video_encoder_queue_ptr create_video_encoder(const char* name);

// Adds a creator under `name` unless the name is taken; returns whether it was added.
bool register_audio_encoder(const std::string& name, const audio_encoder_creator& creator);
bool register_video_encoder(const std::string& name, const video_encoder_creator& creator);

// Registers `Create` once: only the first registrar object of a creator registers.
template <typename QueueImpl, QueueImpl* (*Create)(const media_settings_ptr&)>
class encoder_registrar {
public:
    explicit encoder_registrar(const std::string& name) {
        if (constructed_++ != 0)
            return;
        if constexpr (std::is_base_of_v<audio_encoder_queue::Impl, QueueImpl>)
            register_audio_encoder(name, Create);
        else
            register_video_encoder(name, Create);
    }

private:
    static inline std::atomic<int> constructed_{0};
};

// Call once at start-up: seeds the standard pseudo-random generator with the current time.
void sdk_init();

}  // namespace media
}  // namespace vantel
