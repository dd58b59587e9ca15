// A power loss on an ext4 file system, for the installer harness:
//   fs_shutdown <mount point> [<file>]
// first makes <file> and flushes it alone, which commits the file system's journal as its
// periodic commit would (every entry made and renamed so far) but writes no other file's
// data; then stops the file system without flushing anything more. Whatever was not on disk
// is lost once it is mounted again. Exit status 0, or 1 with the cause on stderr.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <linux/types.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// ext4's own request and flag (linux/ext4.h is not installed for user programs).
constexpr unsigned long ShutDown = _IOR('X', 125, __u32);
constexpr __u32 NoLogFlush = 0x2;

int failed(const char *what)
{
    std::fprintf(stderr, "fs_shutdown: %s: %s\n", what, std::strerror(errno));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: fs_shutdown <mount point> [<file>]\n");
        return 2;
    }
    if (argc == 3) {
        const int file = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (file < 0 || ::write(file, "x", 1) != 1 || ::fsync(file) != 0)
            return failed(argv[2]);
        ::close(file);
    }
    const int root = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    __u32 flags = NoLogFlush;
    if (root < 0 || ::ioctl(root, ShutDown, &flags) != 0)
        return failed(argv[1]);
    ::close(root);
    return 0;
}
