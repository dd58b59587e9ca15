// An asio io_context together with the one thread that runs it: the HTTP client's IO thread.
//
// The thread runs the io_context until the last holder releases this object. An exception that
// escapes a handler does not end it: one "IO thread exception: <diagnostic>" line goes to
// standard error, the error callback (when set) gets the exception on the IO thread, and the
// next handler runs. When the thread ends it prints "IO thread: <n> handlers were executed" to
// standard output, n counting the handlers of its last run.
//
// Release the last holder on another thread: the destructor joins the IO thread. Released on
// the IO thread itself, it cannot join; it then reports the misuse (a line on standard error
// and a std::logic_error to the error callback) and hands the io_context over to the thread,
// which stops after the current handler and frees it on its way out.
#pragma once

#include <memory>

#include <boost/exception_ptr.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

namespace boost {
namespace asio {
class io_context;
}
}  // namespace boost

namespace vantel {
namespace http {

class IoContextWithThread {
public:
    using ErrorCallback = boost::function<void(const boost::exception_ptr&)>;

    // The thread is running when this returns. Throws what starting a thread throws.
    [[nodiscard]] static boost::shared_ptr<IoContextWithThread> create(const ErrorCallback& onError);

    ~IoContextWithThread();
    IoContextWithThread(const IoContextWithThread&) = delete;
    IoContextWithThread& operator=(const IoContextWithThread&) = delete;

    [[nodiscard]] boost::asio::io_context& ioContext();
    // True on the IO thread.
    [[nodiscard]] bool isIoThread() const;

    struct State;  // defined in the .cpp file

protected:
    explicit IoContextWithThread(const ErrorCallback& onError);

private:
    std::shared_ptr<State> state_;  // shared with the thread, which may outlive this (see above)
};

}  // namespace http
}  // namespace vantel
