// vantel::media::audio_filter: an audio buffer whose samples are processed on their way through
// and which takes its settings from an option map. No lock: one thread at a time.
#pragma once

#include <boost/shared_ptr.hpp>

#include "media/audio_buffer.h"
#include "media/media_settings.h"

namespace vantel {
namespace media {

class audio_filter;
using audio_filter_ptr = boost::shared_ptr<audio_filter>;

class audio_filter : public audio_buffer {
public:
    class Impl : public audio_buffer::Impl {
    public:
        virtual void set_settings(const media_settings* settings) = 0;
    };

    // Applies to every block pushed afterwards. A null map changes nothing. What a bad value
    // throws depends on the filter; the filter keeps its previous settings then.
    void set_settings(const media_settings* settings) { filter_impl_->set_settings(settings); }
    void set_settings(const media_settings_ptr& settings) { set_settings(settings.get()); }

protected:
    explicit audio_filter(Impl* impl) : audio_buffer(impl), filter_impl_(impl) {}

    Impl* filter_impl_;  // the same object as impl_, which owns it
};

}  // namespace media
}  // namespace vantel
