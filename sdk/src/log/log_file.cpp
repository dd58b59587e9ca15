/*
 * Creates log files with mode 0600 and opens them as appending streams.
 */
#include "log/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <boost/make_shared.hpp>

namespace vantel {

bool CreatePrivateFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

boost::shared_ptr<std::ofstream> OpenLogStream(const std::string& path) {
    auto stream = boost::make_shared<std::ofstream>();
    // Creating the file first fixes its mode, so the ofstream then opens an existing file. On
    // failure the stream is returned non-null but in a failed state.
    if (CreatePrivateFile(path))
        stream->open(path, std::ios::out | std::ios::app);
    else
        stream->setstate(std::ios::failbit);
    return stream;
}

}  // namespace vantel
