// What every asynchronous operation of the transport shares: it lives in a shared_ptr that the
// handlers of its steps hold, keeps work outstanding on the stream's executor, and calls its
// completion handler exactly once: posted when it refuses at launch, directly when it
// finishes after a step. Internal to the transport.
#pragma once

#include <functional>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/system/error_code.hpp>

namespace vantel {
namespace http {
namespace detail {

template <class... Results>
class CoroFrame {
public:
    using Handler = std::function<void(const boost::system::error_code&, Results...)>;

protected:
    CoroFrame(Handler handler, const boost::asio::any_io_executor& executor)
        : handler_(std::move(handler)),
          executor_(executor),
          work_(boost::asio::prefer(executor, boost::asio::execution::outstanding_work.tracked)) {}

    // Launch refusal, or an outcome known at launch: the handler runs later on the executor,
    // never inside the launch.
    void refuse(const boost::system::error_code& error, Results... results) {
        if (!handler_)
            return;
        Handler handler = std::move(handler_);
        handler_ = nullptr;
        work_ = boost::asio::any_io_executor();
        boost::asio::post(executor_, [handler = std::move(handler), error, results...] { handler(error, results...); });
    }

    // Completion after a step, on the thread that ran it.
    void complete(const boost::system::error_code& error, Results... results) {
        if (!handler_)
            return;
        Handler handler = std::move(handler_);
        handler_ = nullptr;
        work_ = boost::asio::any_io_executor();
        handler(error, results...);
    }

    [[nodiscard]] bool completed() const { return !handler_; }
    [[nodiscard]] const boost::asio::any_io_executor& executor() const { return executor_; }

private:
    Handler handler_;
    boost::asio::any_io_executor executor_;
    boost::asio::any_io_executor work_;  // keeps the io_context's run() going until completion
};

}  // namespace detail
}  // namespace http
}  // namespace vantel
