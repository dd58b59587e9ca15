/*
 * Keeps one name-to-creator registry for audio encoders and one for video encoders, each built on
 * first use with the built-in names already in it. A request such as "vantel/ffmpeg" is cut down
 * to its registered name, the creator is looked up under the registry lock, and the Impl it
 * returns is wrapped in a queue handle. An unknown name gives an empty handle, while a malformed
 * name throws. The registration functions add to the same maps.
 */
#include "ffmpeg/encoder_factory.h"

#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/algorithm/string/split.hpp>
#include <boost/make_shared.hpp>

#include "media/audio_format.h"
#include "ffmpeg/ff_audio_encoder.h"
#include "ffmpeg/ff_video_encoder.h"
#include "pipeline/ppm_encoder.h"

namespace vantel {
namespace media {
namespace {

template <typename Queue, typename QueueImpl, typename Settings>
struct encoder_factory {
    using creator = boost::function<QueueImpl*(const boost::shared_ptr<Settings>&)>;

    // Only passes the Impl on to Queue's constructor, giving make_shared a concrete type to build
    // that converts to boost::shared_ptr<Queue>.
    class concrete_encoder : public Queue {
    public:
        explicit concrete_encoder(QueueImpl* impl) : Queue(impl) {}
    };

    // The Impl stays owned here until the queue that deletes it exists.
    static boost::shared_ptr<Queue> wrap(QueueImpl* created) {
        std::unique_ptr<QueueImpl> impl(created);
        // If make_shared throws, the unique_ptr still deletes the Impl, so it does not leak.
        auto queue = boost::make_shared<concrete_encoder>(impl.get());
        impl.release();
        return queue;
    }

    // Lookups may run on any thread while a late registrar adds a name, hence the lock.
    struct registry {
        std::mutex mutex;
        std::map<std::string, creator> creators;

        bool add(const std::string& name, const creator& create) {
            std::lock_guard<std::mutex> lock(mutex);
            // emplace never overwrites, so a duplicate name keeps the first creator and returns
            // false.
            return creators.emplace(name, create).second;
        }

        // Returns a copy of the creator so that the encoder is built after the lock is released.
        // An unknown name gives an empty function, which callers test.
        creator find(const std::string& name) {
            std::lock_guard<std::mutex> lock(mutex);
            const auto it = creators.find(name);
            return it == creators.end() ? creator() : it->second;
        }
    };
};

using audio_factory =
    encoder_factory<audio_encoder_queue, audio_encoder_queue::Impl, media_settings>;
using video_factory =
    encoder_factory<video_encoder_queue, video_encoder_queue::Impl, media_settings>;

audio_encoder_queue::Impl* create_ffmpeg_audio_encoder(const media_settings_ptr& settings) {
    return new ffmpeg_audio_encoder(settings);
}
video_encoder_queue::Impl* create_ffmpeg_video_encoder(const media_settings_ptr& settings) {
    return new ffmpeg_video_encoder(settings);
}
video_encoder_queue::Impl* create_ppm_encoder(const media_settings_ptr& settings) {
    return new ppm_encoder_impl(settings);
}

// The built-in encoders are registered when the registry is made, not by static objects in a
// static library, which the linker drops when nothing else refers to their unit.
audio_factory::registry& audio_registry() {
    // A function-local static is initialised once, even when several threads race. The built-ins
    // therefore come first, and a later registrar using "ffmpeg" gets false.
    static audio_factory::registry* registry = [] {
        auto* made = new audio_factory::registry;  // never freed: lookups may run during exit
        made->add("ffmpeg", create_ffmpeg_audio_encoder);
        return made;
    }();
    return *registry;
}

video_factory::registry& video_registry() {
    static video_factory::registry* registry = [] {
        auto* made = new video_factory::registry;
        made->add("ppm", create_ppm_encoder);
        made->add("ffmpeg", create_ffmpeg_video_encoder);
        return made;
    }();
    return *registry;
}

// The registered name: the second token of "vantel/<name>[/...]".
std::string registered_name(const std::string& factory_name) {
    std::vector<std::string> tokens;
    // Example: "vantel/ffmpeg/x" gives {"vantel","ffmpeg","x"} and so "ffmpeg". "vantel/" gives
    // {"vantel",""}, whose empty name finds nothing. An empty string gives one empty token and
    // throws.
    boost::algorithm::split(tokens, factory_name, [](char c) { return c == '/'; });
    if (tokens.front() != "vantel" || tokens.size() < 2)
        BOOST_THROW_EXCEPTION(errors::invalid_operation());
    return tokens[1];
}

}  // namespace

audio_encoder_queue_ptr create_audio_encoder(const std::string& name,
                                             const audio_format* input_format,
                                             const media_settings_ptr& settings) {
    const std::string key = registered_name(name);
    // The encoder's copy gets the input format's keys, which tell it which samples it must
    // convert.
    media_settings_ptr encoder_settings = media_settings::create(settings);
    if (input_format)
        encoder_settings->merge(audio_format::to_settings(input_format));
    const audio_factory::creator create = audio_registry().find(key);
    if (!create)
        return {};
    return audio_factory::wrap(create(encoder_settings));
}

video_encoder_queue_ptr create_video_encoder(const char* name, const media_settings_ptr& settings) {
    // A null name becomes "", whose only token is not "vantel", so it throws invalid_operation.
    const std::string key = registered_name(name ? name : "");
    const video_factory::creator create = video_registry().find(key);
    if (!create)
        return {};
    return video_factory::wrap(create(settings));
}

video_encoder_queue_ptr create_video_encoder(const std::string& name,
                                             const media_settings_ptr& settings) {
    return create_video_encoder(name.c_str(), settings);
}

video_encoder_queue_ptr create_video_encoder(const media_settings_ptr& settings) {
    // A null map gives an empty name and therefore the same throw. Otherwise the map is handed on
    // to the encoder too.
    return create_video_encoder(settings ? settings->get("video_encoder") : std::string(),
                                settings);
}

video_encoder_queue_ptr create_video_encoder(const char* name) {
    return create_video_encoder(name, media_settings_ptr());
}

bool register_audio_encoder(const std::string& name, const audio_encoder_creator& creator) {
    return audio_registry().add(name, creator);
}

bool register_video_encoder(const std::string& name, const video_encoder_creator& creator) {
    return video_registry().add(name, creator);
}

// time() has one-second resolution, so two calls within the same second give the same seed.
void sdk_init() { std::srand(static_cast<unsigned>(std::time(nullptr))); }

}  // namespace media
}  // namespace vantel
