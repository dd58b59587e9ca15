/*
 * Supplies the decoder's out-of-line destructor and the create factories for the codec-name
 * objects. A names_impl stores the two strings, and a small subclass for each kind hands a fresh
 * one to the protected constructor, whose object then owns and deletes it.
 */
#include "pipeline/decoder.h"

#include <boost/make_shared.hpp>

namespace vantel {
namespace media {
namespace {

// Serves both name classes, because each of their Impl types declares only name() and long_name().
// The strings are fixed at construction and returned by copy.
template <class Interface>
class names_impl : public Interface::Impl {
public:
    names_impl(std::string name, std::string long_name)
        : name_(std::move(name)), long_name_(std::move(long_name)) {}

    std::string name() const override { return name_; }
    std::string long_name() const override { return long_name_; }

private:
    const std::string name_;
    const std::string long_name_;
};

}  // namespace

decoder::~decoder() { delete impl_; }

// Exists because the base constructor is protected, so make_shared cannot call it directly; this
// subclass can.
class audio_decoder_additional_info_ : public audio_decoder_additional_info {
public:
    audio_decoder_additional_info_(const std::string& name, const std::string& long_name)
        : audio_decoder_additional_info(
              new names_impl<audio_decoder_additional_info>(name, long_name)) {}
};

class video_decoder_additional_info_ : public video_decoder_additional_info {
public:
    video_decoder_additional_info_(const std::string& name, const std::string& long_name)
        : video_decoder_additional_info(
              new names_impl<video_decoder_additional_info>(name, long_name)) {}
};

audio_decoder_additional_info::~audio_decoder_additional_info() { delete impl_; }

audio_decoder_additional_info_ptr audio_decoder_additional_info::create(
    const std::string& name, const std::string& long_name) {
    // The handle holds the subclass; through the base's virtual destructor, releasing it deletes
    // the names_impl as well.
    return boost::make_shared<audio_decoder_additional_info_>(name, long_name);
}

video_decoder_additional_info::~video_decoder_additional_info() { delete impl_; }

video_decoder_additional_info_ptr video_decoder_additional_info::create(
    const std::string& name, const std::string& long_name) {
    return boost::make_shared<video_decoder_additional_info_>(name, long_name);
}

}  // namespace media
}  // namespace vantel
