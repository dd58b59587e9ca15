// vantel::media::part_file: an output written under a temporary name beside its final path, so
// that a canceled or failed conversion never leaves a file that looks like a result. One thread.
//
// The temporary name is "<stem>.<pid>-<8 hex digits>.part<extension>" for a target
// "<stem><extension>" ("out.m4a" gives "out.4711-0a1b2c3d.part.m4a"): muxers that look at the
// extension see the real one, and a file left by a process that died is known by its name.
// Where that name would be longer than the folder takes, the stem in it is shortened.
#pragma once

#include <sys/stat.h>

#include <string>

namespace vantel {
namespace media {

class part_file {
public:
    // Chooses a free temporary name beside `target` and removes the temporary files of the same
    // target that processes no longer running left there. Creates nothing; never throws but
    // bad_alloc.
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
    // the rename fails or the target has meanwhile become something else than a regular file.
    [[nodiscard]] bool commit();

private:
    const std::string target_;
    const std::string path_;
    bool committed_ = false;
};

// Why `target` must not receive the output made from the file `input` (as stat(2) gave it):
// it names that file, by whatever path or link, or it exists and is not a regular file
// (folder, FIFO, socket, device). Empty when it may be written, also when it does not exist.
[[nodiscard]] std::string output_refusal(const std::string& target, const struct stat& input);

// Removes the temporary files of `target` whose process is no longer running. Never throws
// but bad_alloc.
void remove_stale_part_files(const std::string& target);

}  // namespace media
}  // namespace vantel
