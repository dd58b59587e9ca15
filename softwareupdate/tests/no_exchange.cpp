// Preloaded into the installer harness: renameat2's exchange fails as it does on a file
// system without one, every other system call goes through.
#include <cerrno>
#include <cstdarg>

#include <dlfcn.h>
#include <linux/fs.h>
#include <sys/syscall.h>

extern "C" long syscall(long number, ...)
{
    va_list list;
    va_start(list, number);
    long arguments[6];
    for (long &argument : arguments)
        argument = va_arg(list, long);
    va_end(list);
    if (number == SYS_renameat2 && (static_cast<unsigned long>(arguments[4]) & RENAME_EXCHANGE)) {
        errno = EINVAL;
        return -1;
    }
    using Call = long (*)(long, ...);
    static const auto next = reinterpret_cast<Call>(::dlsym(RTLD_NEXT, "syscall"));
    return next(number, arguments[0], arguments[1], arguments[2], arguments[3], arguments[4],
                arguments[5]);
}
