#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantel::archive {

// Why an extraction stopped. Each front end maps the kind onto its own result codes.
enum class failure_kind {
    read_archive,  // the archive or an entry's header could not be read
    decode_entry,  // an entry's data could not be decoded or failed its checksum
    over_limit,    // too many entries, too much data, data compressed too well, or
                   // decoders that would take too much memory
    no_files,      // an archive without a file: nothing at all, or folders alone
    bad_name,      // an entry name that is empty, too long, absolute or leads outside
    bad_type,      // an entry that is no file, folder or link: a device, pipe or socket
    create_output, // a folder or file could not be made
    write_output,  // a file could not be written completely
    bad_link,      // a link target that is absolute or leads outside the output folder
    make_link,     // a link could not be made
    set_mode,      // permissions could not be set
};

class extract_failure : public std::runtime_error
{
public:
    extract_failure(failure_kind kind, const std::string &message)
        : std::runtime_error(message)
        , kind_(kind)
    {
    }
    [[nodiscard]] failure_kind kind() const { return kind_; }

private:
    failure_kind kind_;
};

// An entry's place below the output folder: plain names, none empty, "." or "..".
using entry_path = std::vector<std::string>;

// Splits an archive entry name at '/' and '\', dropping empty and "." parts. Throws
// extract_failure(bad_name) for an empty name, an absolute or drive-letter name, a ".."
// part or a NUL byte. A name that is the output folder itself gives an empty path.
[[nodiscard]] entry_path parse_entry_name(const std::string &name);

// The name with control bytes shown as '?', for error texts and logs.
[[nodiscard]] std::string printable_name(const std::string &name);

// Refuses, as bad_type, an entry whose type (the S_IFMT bits of `mode`) is anything but a
// regular file, a folder or a symbolic link, including no type at all: devices, pipes and
// sockets have no business in an update. `name` is for the message.
void check_entry_type(unsigned mode, const std::string &name);

// The process's file creation mask, read without changing it where the system tells it
// (Linux 4.7 on); else set and put back at once. Any thread.
[[nodiscard]] unsigned process_umask();

// The permissions an extracted file gets: the owner, group and other bits of `mode`, never
// set-ID or sticky bits, 0666 when none are set (an entry packed without a mode); less the
// bits of `umask`, as a packer extracting for an account that is not root writes them.
[[nodiscard]] unsigned file_mode(unsigned mode, unsigned umask);

class output_file;

// The folder an extraction writes into. Everything is made relative to an open handle on
// it, one part at a time, without following symbolic links, so neither an entry name nor
// an earlier entry can send a write outside. Links are only made to relative targets that
// stay inside. A path that the system's path limits could not name from the folder's own
// path (a part over NAME_MAX, the whole over PATH_MAX) is refused as bad_name, so every
// file made can be reached by its path later. Folders and files get no permission the
// process's umask, read when the tree is opened, excludes. One thread at a time; every
// failure throws extract_failure.
class output_tree
{
public:
    // Opens `directory`, creating it and its parents when missing.
    explicit output_tree(const std::string &directory);
    ~output_tree();
    output_tree(const output_tree &) = delete;
    output_tree &operator=(const output_tree &) = delete;

    // Makes the folder and every missing parent; an existing folder is fine.
    void make_directory(const entry_path &path);
    // A new or truncated file, mode 0600 until output_file::commit; parents are made.
    [[nodiscard]] output_file create_file(const entry_path &path);
    // A symbolic link to `target`, which must be relative, hold no NUL byte and resolve
    // inside the folder.
    void make_link(const entry_path &path, const std::string &target);

private:
    // A borrowed handle on the entry's parent folder, made when missing.
    int open_parent(const entry_path &path);
    // Throws bad_name unless the path fits the system's limits below the folder.
    void check_fits(const entry_path &path) const;

    std::size_t root_size_ = 0; // bytes of the folder's absolute path
    int root_ = -1;
    unsigned umask_ = 0;
    // The last parent opened: entries of one folder usually come together.
    std::string cached_key_;
    int cached_fd_ = -1;
};

// A file being extracted. Removed again unless commit succeeds, so a failed entry leaves
// nothing half-written.
class output_file
{
public:
    // Takes ownership of both descriptors; `parent_fd` may be -1 (nothing is removed then).
    // `umask` is taken from every mode commit sets.
    output_file(int parent_fd, int fd, std::string name, std::string shown_name, unsigned umask);
    output_file(output_file &&other) noexcept;
    output_file &operator=(output_file &&) = delete;
    ~output_file();

    // Writes all of `data` at the current end; throws extract_failure(write_output).
    void write(const void *data, std::size_t size);
    // Writes zeros up to `offset` by extending the file.
    void seek_to(std::size_t offset);
    // Applies file_mode(mode, umask) and closes; throws set_mode or write_output.
    void commit(unsigned mode);

private:
    void discard() noexcept;

    int parent_fd_; // a duplicate owned here, for removing the file on failure
    int fd_;
    std::string name_;
    std::string shown_name_;
    std::size_t written_ = 0;
    unsigned umask_;
};

} // namespace vantel::archive
