/*
 * Forwards every accessor of file_info_general to the Impl it owns, which reads the actual values.
 * The only work done here is the UTF-8 to wide conversion of the file name and managing the single
 * owned Impl pointer.
 */
#include "pipeline/file_info_general.h"

#include "util/text_utils.h"

namespace vantel {
namespace media {

file_info_general::file_info_general(Impl* impl) : impl_(impl) {}
// Deleting a null impl_ is a no-op, so a wrapper built with null can still be destroyed.
file_info_general::~file_info_general() { delete impl_; }

void file_info_general::set_impl(Impl* impl) {
    // Without this guard, passing the current Impl would delete it and then keep the dangling
    // pointer, which the destructor would delete a second time.
    if (impl == impl_)
        return;
    delete impl_;
    impl_ = impl;
}

std::string file_info_general::file_name() const { return impl_->file_name(); }
// Converts on every call, with no cached result, so it follows whatever the Impl reports at that
// moment.
std::wstring file_info_general::file_name_wide() const { return Utf8ToWide(impl_->file_name()); }
std::uint32_t file_info_general::streams_count() const { return impl_->streams_count(); }
std::uint32_t file_info_general::chapters_count() const { return impl_->chapters_count(); }
std::uint32_t file_info_general::programs_count() const { return impl_->programs_count(); }
std::string file_info_general::format_name() const { return impl_->format_name(); }
std::string file_info_general::format_long_name() const { return impl_->format_long_name(); }
std::int64_t file_info_general::start_time() const { return impl_->start_time(); }
std::int64_t file_info_general::duration() const { return impl_->duration(); }
std::uint64_t file_info_general::reserved() const { return impl_->reserved(); }
std::int64_t file_info_general::bit_rate() const { return impl_->bit_rate(); }
std::map<std::string, std::string> file_info_general::metadata() const {
    return impl_->metadata();
}
AVRational file_info_general::time_base() const { return impl_->time_base(); }

}  // namespace media
}  // namespace vantel
