/*
 * Keeps one io_context and its running thread in a State that the object and the thread's lambda
 * hold together. The constructor starts the thread in runIoLoop, which keeps run() going until the
 * destructor calls stop(), and after an exception reports it and loops back into run(). The
 * destructor stops the loop first, then joins, or detaches when called on the IO thread itself.
 */
#include "http/io_context_with_thread.h"

#include <atomic>
#include <iostream>
#include <stdexcept>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/exception/diagnostic_information.hpp>
#include <boost/make_shared.hpp>

#include "util/make_shared_helper.h"

namespace vantel {
namespace http {

struct IoContextWithThread::State {
    // The 1 passed to io is a concurrency hint, matching the single thread that calls run().
    explicit State(const ErrorCallback& callback) : onError(callback), io(1) {}

    const ErrorCallback onError;
    boost::asio::io_context io;
    std::thread thread;  // joined by the owner, or detached when released on itself
    std::atomic<std::thread::id> threadId{};  // read by isIoThread on any thread
};

namespace {

void reportException(const IoContextWithThread::ErrorCallback& onError) {
    const boost::exception_ptr error = boost::current_exception();
    std::cerr << "IO thread exception: "
              << (error ? boost::diagnostic_information(error, true) : std::string("<empty>")) << std::endl;
    if (onError)
        onError(error);
}

void runIoLoop(const std::shared_ptr<IoContextWithThread::State>& state) {
    for (;;) {
        // A fresh work guard each round keeps run() from returning when the queue is empty, so
        // only stop() ends the loop.
        auto guard = boost::asio::make_work_guard(state->io);
        try {
            const std::size_t handlers = state->io.run();
            std::cout << "IO thread: " << handlers << " handlers were executed" << std::endl;
            return;
        } catch (...) {
            // The guard is dropped here; the next round makes a new one before calling run()
            // again.
            guard.reset();
            reportException(state->onError);
        }
    }
}

}  // namespace

IoContextWithThread::IoContextWithThread(const ErrorCallback& onError) : state_(std::make_shared<State>(onError)) {
    // The thread holds the state too, so a hand-off (see the header) leaves it a live io_context.
    state_->thread = std::thread([state = state_] { runIoLoop(state); });
    state_->threadId = state_->thread.get_id();
}

IoContextWithThread::~IoContextWithThread() {
    // stop() comes first so that run() returns and the join below can finish.
    state_->io.stop();
    if (!isIoThread()) {
        state_->thread.join();
        return;
    }
    // A thread cannot join itself; the lambda's own copy of state_ keeps the io_context alive
    // until the thread leaves runIoLoop.
    state_->thread.detach();
    std::cerr << "IO thread: released on its own thread; it stops after this handler" << std::endl;
    if (state_->onError) {
        try {
            // Throwing and catching is how a boost::exception_ptr to a std::logic_error is
            // obtained for the callback.
            throw std::logic_error("IoContextWithThread released on the IO thread");
        } catch (...) {
            state_->onError(boost::current_exception());
        }
    }
}

boost::shared_ptr<IoContextWithThread> IoContextWithThread::create(const ErrorCallback& onError) {
    return boost::make_shared<MakeSharedHelper<IoContextWithThread>>(onError);
}

boost::asio::io_context& IoContextWithThread::ioContext() {
    return state_->io;
}

bool IoContextWithThread::isIoThread() const {
    return std::this_thread::get_id() == state_->threadId.load();
}

}  // namespace http
}  // namespace vantel
