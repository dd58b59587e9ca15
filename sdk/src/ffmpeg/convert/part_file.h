// vantel::media::part_file: an output written under a temporary name beside its final path, so
// that a canceled or failed conversion never leaves a file that looks like a result. One thread.
#pragma once

#include <string>

namespace vantel {
namespace media {

class part_file {
public:
    // Chooses a free temporary name beside `target`; creates nothing.
    explicit part_file(std::string target);
    part_file(const part_file&) = delete;
    part_file& operator=(const part_file&) = delete;
    // Removes the temporary file unless commit() succeeded; never throws.
    ~part_file();

    // Where the writer puts its bytes.
    [[nodiscard]] const std::string& path() const { return path_; }
    [[nodiscard]] const std::string& target() const { return target_; }
    // Renames the finished temporary file to the target, replacing what is there (the caller may
    // have reserved the name with an empty file). False, with the temporary file removed, when
    // the rename fails.
    [[nodiscard]] bool commit();

private:
    const std::string target_;
    const std::string path_;
    bool committed_ = false;
};

}  // namespace media
}  // namespace vantel
