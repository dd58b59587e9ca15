/*
 * Turns archive entry names into checked lists of path parts and makes folders, files and links
 * for them below one output folder. Every step goes through directory descriptors with openat,
 * mkdirat and symlinkat, one part at a time and never through a link, starting from the handle
 * output_tree opens on the folder. output_tree keeps the last parent folder open and reuses it for
 * the next entry in the same folder. create_file hands over an output_file that owns the new file
 * and a duplicate of its parent's handle, so the file can be removed by name unless commit
 * succeeds after the writes. Failures are thrown as extract_failure with a kind and a message.
 */
#include "output_tree.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantel::archive {

namespace {

std::string describe_errno(int error)
{
    return std::generic_category().message(error);
}

// Joins the first `count` parts with '/'; {"a","b","c"} with 2 gives "a/b". This is the parent
// cache key as well as message text.
std::string join(const entry_path &path, std::size_t count)
{
    std::string joined;
    for (std::size_t i = 0; i < count; ++i) {
        if (i)
            joined += '/';
        joined += path[i];
    }
    return joined;
}

std::string shown(const entry_path &path)
{
    return printable_name(join(path, path.size()));
}

[[noreturn]] void fail(failure_kind kind, const std::string &what, const entry_path &path,
                       int error)
{
    throw extract_failure(kind, what + " '" + shown(path) + "': " + describe_errno(error));
}

// Opens one folder below `parent`, making it when missing; never through a link.
int open_child_folder(int parent, const std::string &name)
{
    // With O_DIRECTORY and O_NOFOLLOW, a link in the name's place fails with ELOOP and a file
    // fails with ENOTDIR, rather than being entered.
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(parent, name.c_str(), flags);
    if (fd < 0 && errno == ENOENT) {
        // EEXIST is tolerated because the name may have appeared since the first openat; the
        // second openat then decides whether it is a usable folder.
        if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST)
            return -1;
        fd = ::openat(parent, name.c_str(), flags);
    }
    return fd;
}

// Counts "C:x", "c:" and "z:\y" as drive-letter names.
bool is_drive_letter(const std::string &name)
{
    return name.size() >= 2 && name[1] == ':' &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

} // namespace

entry_path parse_entry_name(const std::string &name)
{
    const auto refuse = [&](const char *why) {
        throw extract_failure(failure_kind::bad_name,
                              "refused entry name '" + printable_name(name) + "': " + why);
    };
    // The whole name is checked before splitting, because the split drops empty parts: "/etc/x"
    // would otherwise become {"etc","x"}.
    if (name.empty())
        refuse("empty");
    if (name.find('\0') != std::string::npos)
        refuse("holds a NUL byte");
    if (name.front() == '/' || name.front() == '\\' || is_drive_letter(name))
        refuse("absolute");

    entry_path path;
    std::size_t start = 0;
    // Using <= also handles the piece after the last separator, even an empty one: "a//./b/" gives
    // {"a","b"}, and "./" gives an empty path.
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        std::string part = name.substr(start, end - start);
        // ".." is refused anywhere, even in "a/../b", which would stay inside.
        if (part == "..")
            refuse("leads outside the folder");
        if (!part.empty() && part != ".")
            path.push_back(std::move(part));
        start = end + 1;
    }
    return path;
}

std::string printable_name(const std::string &name)
{
    std::string text = name;
    for (char &c : text) {
        // Only bytes below 0x20 and DEL are replaced; bytes from 0x80 up, such as UTF-8 sequences,
        // are kept.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    }
    return text;
}

void check_entry_type(unsigned mode, const std::string &name)
{
    // A mode whose type bits are zero reaches the default case and is refused.
    switch (mode & S_IFMT) {
    case S_IFREG:
    case S_IFDIR:
    case S_IFLNK:
        return;
    default:
        throw extract_failure(failure_kind::bad_type, "refused entry '" + printable_name(name) +
                                                          "': not a file, folder or link");
    }
}

unsigned process_umask()
{
    if (std::FILE *status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return mask & 0777;
    }
    // Another thread creating a file in between would get no mask: only without /proc.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask & 0777;
}

unsigned file_mode(unsigned mode, unsigned umask)
{
    mode &= 0777;
    // 0100755 with umask 022 gives 0755; 04755 loses the set-user-ID bit and also gives 0755; 0
    // becomes 0666 and then 0644.
    return (mode ? mode : 0666) & ~umask & 0777;
}

output_tree::output_tree(const std::string &directory)
{
    std::error_code ec;
    // Errors here are not checked; a folder that could not be made or reached shows up when open
    // fails below.
    std::filesystem::create_directories(directory, ec);
    root_size_ = std::filesystem::absolute(directory, ec).native().size();
    umask_ = process_umask();
    // Only this open follows links in `directory`; everything below it is opened with O_NOFOLLOW.
    root_ = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root_ < 0) {
        throw extract_failure(failure_kind::create_output,
                              "can't open output folder '" + printable_name(directory) +
                                  "': " + describe_errno(errno));
    }
}

output_tree::~output_tree()
{
    if (cached_fd_ >= 0)
        ::close(cached_fd_);
    ::close(root_);
}

void output_tree::check_fits(const entry_path &path) const
{
    // Each part adds a '/' and its bytes to the folder's absolute path: "/srv/out" (8) with
    // {"a","bc"} gives 13. PATH_MAX counts the terminating NUL, hence >=.
    std::size_t size = root_size_;
    for (const std::string &part : path) {
        if (part.size() > NAME_MAX)
            throw extract_failure(failure_kind::bad_name,
                                  "refused entry name '" + shown(path) + "': a part is too long");
        size += 1 + part.size();
    }
    if (size >= PATH_MAX)
        throw extract_failure(failure_kind::bad_name,
                              "refused entry name '" + shown(path) + "': too long");
}

int output_tree::open_parent(const entry_path &path)
{
    // A single-part path lives directly in the folder. root_ is returned and never cached; callers
    // must not close it.
    if (path.size() <= 1)
        return root_;
    const std::string key = join(path, path.size() - 1);
    if (cached_fd_ >= 0 && key == cached_key_)
        return cached_fd_;

    int fd = root_;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        const int child = open_child_folder(fd, path[i]);
        // errno is saved before close, which may change it.
        const int error = errno;
        // Each intermediate handle is closed once its child is open, so at most two are held at a
        // time during the walk.
        if (fd != root_)
            ::close(fd);
        if (child < 0) {
            // ELOOP or ENOTDIR: a link or a file stands where a folder belongs.
            throw extract_failure(failure_kind::create_output,
                                  "can't make folder '" + printable_name(join(path, i + 1)) +
                                      "': " + describe_errno(error));
        }
        fd = child;
    }
    // The returned handle stays owned by the tree. It is closed when a different parent is opened
    // or the tree is destroyed.
    if (cached_fd_ >= 0)
        ::close(cached_fd_);
    cached_fd_ = fd;
    cached_key_ = key;
    return fd;
}

void output_tree::make_directory(const entry_path &path)
{
    if (path.empty())
        return;
    check_fits(path);
    const int parent = open_parent(path);
    // The last part also goes through open_child_folder: an existing folder is accepted, while a
    // link or file under that name fails.
    const int fd = open_child_folder(parent, path.back());
    if (fd < 0)
        fail(failure_kind::create_output, "can't make folder", path, errno);
    ::close(fd);
}

output_file output_tree::create_file(const entry_path &path)
{
    if (path.empty())
        throw extract_failure(failure_kind::bad_name,
                              "refused entry name: names the folder itself");
    check_fits(path);
    const int parent = open_parent(path);
    // O_NOFOLLOW: an earlier entry may have left a link under this name.
    const int fd = ::openat(parent, path.back().c_str(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        fail(failure_kind::create_output, "can't create file", path, errno);
    // The parent handle is duplicated because the cached one may be closed by the next open_parent
    // while this file is still open. If fcntl fails it returns -1, and the file is then not
    // removed on failure.
    return output_file(::fcntl(parent, F_DUPFD_CLOEXEC, 0), fd, path.back(), shown(path), umask_);
}

void output_tree::make_link(const entry_path &path, const std::string &target)
{
    if (path.empty())
        throw extract_failure(failure_kind::bad_name,
                              "refused entry name: names the folder itself");
    check_fits(path);
    const auto refuse = [&](const char *why) {
        throw extract_failure(failure_kind::bad_link, "refused link '" + shown(path) + "' to '" +
                                                          printable_name(target) + "': " + why);
    };
    if (target.empty())
        refuse("empty target");
    // symlinkat reads the target up to its first NUL, the check below the whole string.
    if (target.find('\0') != std::string::npos)
        refuse("target holds a NUL byte");
    if (target.front() == '/')
        refuse("absolute target");

    // Only leading ".." parts, no deeper than the link's own folder: resolved from where the
    // link lives, the target then stays inside even when it passes through other links.
    std::size_t ups = 0;
    bool named = false;
    std::size_t start = 0;
    // Only '/' separates target parts, unlike entry names. For a link at {"a","b","l"}, two ups
    // are allowed: "../../x" passes, "../../../x" is refused, and "x/../y" is refused for its '..'
    // after a name.
    while (start <= target.size()) {
        std::size_t end = target.find('/', start);
        if (end == std::string::npos)
            end = target.size();
        const std::string part = target.substr(start, end - start);
        if (part == "..") {
            if (named)
                refuse("'..' after a name");
            ++ups;
        } else if (!part.empty() && part != ".") {
            named = true;
        }
        start = end + 1;
    }
    // path is not empty here, so path.size() - 1 cannot wrap.
    if (ups > path.size() - 1)
        refuse("leads outside the folder");

    const int parent = open_parent(path);
    if (::symlinkat(target.c_str(), parent, path.back().c_str()) != 0)
        fail(failure_kind::make_link, "can't make link", path, errno);
}

output_file::output_file(int parent_fd, int fd, std::string name, std::string shown_name,
                         unsigned umask)
    : parent_fd_(parent_fd)
    , fd_(fd)
    , name_(std::move(name))
    , shown_name_(std::move(shown_name))
    , umask_(umask)
{
}

output_file::output_file(output_file &&other) noexcept
    : parent_fd_(other.parent_fd_)
    , fd_(other.fd_)
    , name_(std::move(other.name_))
    , shown_name_(std::move(other.shown_name_))
    , written_(other.written_)
    , umask_(other.umask_)
{
    // Clearing both handles makes the moved-from object's discard do nothing.
    other.parent_fd_ = -1;
    other.fd_ = -1;
}

output_file::~output_file()
{
    discard();
}

void output_file::discard() noexcept
{
    // A still-open fd_ means commit never finished, so the file is removed by name through the
    // parent's handle.
    if (fd_ >= 0) {
        ::close(fd_);
        if (parent_fd_ >= 0)
            ::unlinkat(parent_fd_, name_.c_str(), 0);
        fd_ = -1;
    }
    if (parent_fd_ >= 0)
        ::close(parent_fd_);
    parent_fd_ = -1;
}

void output_file::write(const void *data, std::size_t size)
{
    const char *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t done = ::write(fd_, bytes, size);
        if (done < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes would otherwise loop forever; it is reported as ENOSPC.
        if (done <= 0) {
            throw extract_failure(failure_kind::write_output,
                                  "can't write file '" + shown_name_ + "': " +
                                      describe_errno(done < 0 ? errno : ENOSPC));
        }
        bytes += done;
        size -= static_cast<std::size_t>(done);
        written_ += static_cast<std::size_t>(done);
    }
}

void output_file::seek_to(std::size_t offset)
{
    if (offset == written_)
        return;
    // Only forward moves are allowed. ftruncate extends the file with zeros and lseek moves to the
    // new end: with 100 bytes written, offset 4096 gives a 4096-byte file, and the next write
    // starts there.
    if (offset < written_ || ::ftruncate(fd_, static_cast<off_t>(offset)) != 0 ||
        ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
        throw extract_failure(failure_kind::write_output,
                              "can't write file '" + shown_name_ + "': bad data offset");
    }
    written_ = offset;
}

void output_file::commit(unsigned mode)
{
    // The mode is set through the open descriptor, so it applies to the file this object created.
    if (::fchmod(fd_, file_mode(mode, umask_)) != 0) {
        throw extract_failure(failure_kind::set_mode, "can't set permissions of '" + shown_name_ +
                                                          "': " + describe_errno(errno));
    }
    const int fd = fd_;
    // fd_ is cleared before close, so discard neither closes it twice nor removes a file that
    // closed successfully. A failed close removes the file here, and discard later closes the
    // parent handle.
    fd_ = -1;
    // A failed close can mean lost data on some file systems.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlinkat(parent_fd_, name_.c_str(), 0);
        throw extract_failure(failure_kind::write_output,
                              "can't write file '" + shown_name_ + "': " + describe_errno(error));
    }
}

} // namespace vantel::archive
