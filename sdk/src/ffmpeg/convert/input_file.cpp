/*
 * Opens a conversion input through a file descriptor that FFmpeg reads via a custom AVIOContext,
 * so reads and FFmpeg's waits check the task's cancel flag. open_input_file opens the regular file
 * and builds a descriptor_reader. It wires the reader's read, seek and interrupt callbacks and a
 * refusing io_open into a format context, then probes it. The reader is kept alive by the
 * context's deleter. A process-wide fault hook, set under fault_mutex, can make reads fail for
 * tests.
 */
#include "ffmpeg/convert/input_file.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include <boost/format.hpp>
#include <boost/make_shared.hpp>
#include <boost/log/trivial.hpp>

#include "core/errors.h"
#include "ffmpeg/ff_routines.h"
#include "util/file_utils.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace vantel {
namespace media {
namespace {

constexpr int buffer_size = 32768;
constexpr auto retry_pause = std::chrono::milliseconds(10);

std::mutex fault_mutex;
input_read_fault read_fault;  // guarded by fault_mutex

// The hook is copied under the lock and called outside it, so a hook may itself call
// set_input_read_fault, and a slow hook does not hold up setters.
int injected_fault(std::int64_t position) {
    input_read_fault fault;
    {
        std::lock_guard<std::mutex> lock(fault_mutex);
        fault = read_fault;
    }
    return fault ? fault(position) : 0;
}

// What FFmpeg's callbacks reach through their opaque pointer; freed with the format context.
class descriptor_reader {
public:
    descriptor_reader(int fd, boost::shared_ptr<Controller::Impl> control)
        : fd_(fd), control_(std::move(control)) {}
    descriptor_reader(const descriptor_reader&) = delete;
    descriptor_reader& operator=(const descriptor_reader&) = delete;
    ~descriptor_reader() {
        // FFmpeg may have replaced the buffer, so io_'s current buffer is freed rather than the
        // one allocated; avio_context_free also accepts a null context, for a reader whose context
        // was never made.
        if (io_)
            av_freep(&io_->buffer);
        avio_context_free(&io_);
        ::close(fd_);
    }

    // Throws errors::bad_alloc.
    AVIOContext* make_io_context() {
        auto* buffer = static_cast<unsigned char*>(av_malloc(buffer_size));
        if (!buffer)
            VANTEL_THROW_FF(errors::bad_alloc(), "av_malloc");
        // Read-only context (write flag 0, no write callback), with this reader as the opaque
        // pointer for read and seek.
        io_ = avio_alloc_context(buffer, buffer_size, 0, this, &read, nullptr, &seek);
        if (!io_) {
            // avio_alloc_context did not take ownership of the buffer on failure, so it is freed
            // here.
            av_free(buffer);
            VANTEL_THROW_FF(errors::bad_alloc(), "avio_alloc_context");
        }
        return io_;
    }

    static int interrupted(void* opaque) {
        return static_cast<descriptor_reader*>(opaque)->control_->is_canceled() ? 1 : 0;
    }

    static int read(void* opaque, std::uint8_t* buffer, int size) {
        auto* self = static_cast<descriptor_reader*>(opaque);
        for (;;) {
            if (interrupted(self))
                return AVERROR_EXIT;
            // The fault hook runs before each real read; a non-zero return replaces the read's
            // outcome entirely.
            int error = injected_fault(self->position_);
            ssize_t count = -1;
            if (error == 0) {
                count = ::read(self->fd_, buffer, static_cast<size_t>(size));
                error = count < 0 ? errno : 0;
            }
            // A signal interrupts only this attempt; the cancel flag is checked again before the
            // retry.
            if (error == EINTR)
                continue;
            // Data that is not there yet is waited for, the cancel flag looked at in between.
            if (error == EAGAIN) {
                std::this_thread::sleep_for(retry_pause);
                continue;
            }
            if (error != 0)
                return AVERROR(error);
            // Zero bytes from read(2) means end of file.
            if (count == 0)
                return AVERROR_EOF;
            // position_ counts the bytes delivered so far and is what the fault hook receives.
            self->position_ += count;
            return static_cast<int>(count);
        }
    }

    static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
        auto* self = static_cast<descriptor_reader*>(opaque);
        // AVSEEK_FORCE is only a hint; it is stripped so whence is one of the plain seek modes or
        // AVSEEK_SIZE.
        whence &= ~AVSEEK_FORCE;
        if (whence == AVSEEK_SIZE) {
            struct stat status = {};
            // AVSEEK_SIZE asks for the total size without moving the descriptor.
            return ::fstat(self->fd_, &status) == 0 ? status.st_size : AVERROR(errno);
        }
        const off_t at = ::lseek(self->fd_, offset, whence);
        if (at < 0)
            return AVERROR(errno);
        // Keeps the position passed to the fault hook in line with the descriptor after a seek.
        self->position_ = at;
        return at;
    }

private:
    const int fd_;  // owned
    const boost::shared_ptr<Controller::Impl> control_;
    AVIOContext* io_ = nullptr;  // owned; FFmpeg may swap its buffer while reading
    std::int64_t position_ = 0;
};

// Nothing an input names (playlists, references to other files) is opened.
int refuse_nested_open(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

std::string error_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

void log_refusal(const std::string& path, const std::string& why) {
    BOOST_LOG_TRIVIAL(warning) << boost::format("Cannot read '%1%': %2%") % path % why;
}

}  // namespace

input_file open_input_file(const std::string& path,
                           const boost::shared_ptr<Controller::Impl>& control) {
    input_file result;
    // OpenRegularFile fills result.status and returns a negative value when it refuses; errno is
    // then read for the log.
    const int fd = OpenRegularFile(path, result.status);
    if (fd < 0) {
        log_refusal(path, std::strerror(errno));
        return result;
    }
    const auto reader = boost::make_shared<descriptor_reader>(fd, control);
    details::dt_av_register_all();
    AVFormatContext* context = avformat_alloc_context();
    if (!context)
        VANTEL_THROW_FF(errors::bad_alloc(), "avformat_alloc_context");
    try {
        // If this throws, reader still owns the descriptor and closes it as it goes out of scope.
        context->pb = reader->make_io_context();
    } catch (...) {
        avformat_free_context(context);
        throw;
    }
    // reader.get() stays valid as long as the context does, because the deleter below keeps reader
    // alive.
    context->interrupt_callback = {&descriptor_reader::interrupted, reader.get()};
    // Replacing io_open makes every nested open that FFmpeg attempts fail with EPERM.
    context->io_open = &refuse_nested_open;
    // On failure FFmpeg frees the context; our I/O context goes with `reader`.
    if (const int r = avformat_open_input(&context, path.c_str(), nullptr, nullptr); r < 0) {
        // canceled comes only from the flag; any other failure leaves it false with a null
        // context.
        result.canceled = control->is_canceled();
        log_refusal(path, "avformat_open_input " + error_text(r));
        return result;
    }
    // The deleter captures reader, so the descriptor and I/O context are released only after
    // avformat_close_input.
    result.context = AVFormatContextPtr(context, [reader](AVFormatContext* c) {
        avformat_close_input(&c);
    });
    if (const int r = avformat_find_stream_info(context, nullptr); r < 0) {
        result.canceled = control->is_canceled();
        log_refusal(path, "avformat_find_stream_info " + error_text(r));
        // Resetting runs the deleter, closing the input and its descriptor before the result is
        // returned.
        result.context.reset();
    }
    return result;
}

void set_input_read_fault(input_read_fault fault) {
    std::lock_guard<std::mutex> lock(fault_mutex);
    read_fault = std::move(fault);
}

}  // namespace media
}  // namespace vantel
