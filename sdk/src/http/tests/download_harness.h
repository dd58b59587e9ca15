// Runs downloaders on an IO thread of the client's own and records what they report.
#pragma once

#include <algorithm>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

#include "http/http_downloader.h"
#include "http/io_context_with_thread.h"
#include "peers.h"

namespace vantel {
namespace http {
namespace testing {

// A bound on waits for a download's events, far beyond a loaded sanitizer run: one that never
// comes still fails the test instead of hanging it.
constexpr auto kEventLimit = std::chrono::seconds(120);

using boost::system::error_code;

// Collects the body; read by the test after Finished.
class CollectSink : public OutputStream {
public:
    std::ptrdiff_t write(std::size_t count, const char* bytes) override {
        bytes_.append(bytes, count);
        largestWrite_ = std::max(largestWrite_, count);
        return static_cast<std::ptrdiff_t>(count);
    }
    void flush() override {}
    void finish() override { ++finishes_; }

    std::string bytes_;
    std::size_t largestWrite_ = 0;
    int finishes_ = 0;
};

struct Event {
    HttpDownloaderEvent::Event kind;
    error_code error;
};

inline const char* eventName(HttpDownloaderEvent::Event event) {
    static const char* names[] = {"Opened", "Resumed", "Paused", "Redirected", "Finished"};
    return names[event];
}

// The events of one download, in order; waits are bounded.
class EventLog {
public:
    bool record(HttpDownloaderEvent::Event kind, const error_code& error) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back({kind, error});
        changed_.notify_all();
        return answer(kind);
    }

    // Waits until `kind` was reported `count` times; false after the wait ran out.
    bool waitFor(HttpDownloaderEvent::Event kind, std::size_t count = 1,
                 std::chrono::milliseconds limit = kEventLimit) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return countLocked(kind) >= count; });
    }

    std::vector<Event> events() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

    std::size_t count(HttpDownloaderEvent::Event kind) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return countLocked(kind);
    }

    std::string text() const {
        std::string out;
        for (const auto& event : events())
            out += std::string(eventName(event.kind)) + "(" + event.error.category().name() + ":" +
                   std::to_string(event.error.value()) + ") ";
        return out;
    }

    std::function<bool(HttpDownloaderEvent::Event)> answer = [](HttpDownloaderEvent::Event) { return true; };

private:
    std::size_t countLocked(HttpDownloaderEvent::Event kind) const {
        std::size_t n = 0;
        for (const auto& event : events_)
            n += event.kind == kind;
        return n;
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

class DownloadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ::setenv("SSL_CERT_FILE", peers().caFile.c_str(), 1); }

    boost::shared_ptr<HttpDownloaderImpl> makeDownloader(const std::string& url) {
        auto log = log_;
        return HttpDownloaderImpl::create(
            thread_->ioContext(), settings_, url, sink_,
            [log](HttpDownloaderEvent::Event kind, const error_code& error) { return log->record(kind, error); },
            nullptr);
    }

    // Starts `url` and waits for Finished, up to `limit`.
    error_code download(const std::string& url, std::chrono::milliseconds limit = kEventLimit) {
        auto downloader = makeDownloader(url);
        downloader->Start();
        return waitFinished(limit);
    }

    error_code waitFinished(std::chrono::milliseconds limit = kEventLimit) {
        if (!log_->waitFor(HttpDownloaderEvent::Finished, 1, limit)) {
            ADD_FAILURE() << "no Finished: " << log_->text();
            return boost::asio::error::timed_out;
        }
        // Whatever was still queued runs before the check for a second Finished.
        settle();
        EXPECT_EQ(log_->count(HttpDownloaderEvent::Finished), 1u) << log_->text();
        EXPECT_EQ(log_->events().back().kind, HttpDownloaderEvent::Finished) << log_->text();
        return log_->events().back().error;
    }

    // Lets the IO thread run what is queued now, and a little more.
    void settle() {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        auto drained = std::make_shared<std::promise<void>>();
        boost::asio::post(thread_->ioContext(), [drained] { drained->set_value(); });
        drained->get_future().wait_for(kEventLimit);
    }

    error_code opened() const {
        for (const auto& event : log_->events())
            if (event.kind == HttpDownloaderEvent::Opened)
                return event.error;
        return boost::asio::error::not_found;
    }

    boost::shared_ptr<IoContextWithThread> thread_ = IoContextWithThread::create({});
    boost::shared_ptr<HttpConnectionSettings> settings_ = HttpConnectionSettings::create();
    boost::shared_ptr<CollectSink> sink_ = boost::make_shared<CollectSink>();
    std::shared_ptr<EventLog> log_ = std::make_shared<EventLog>();
};

inline error_code systemError(int value) { return error_code(value, boost::system::system_category()); }

}  // namespace testing
}  // namespace http
}  // namespace vantel
