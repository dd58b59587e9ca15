// The client's side of run_http_bench.sh.
//   http_bench download <url> [ca file]      one download into a sink that discards the bytes
//   http_bench pool <count> <slots> <url> [ca file]   <count> GETs through the request pool
// Prints what it measured on standard output; exits 1 when anything failed.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>

#include "http/http_application_context.h"
#include "http/http_connection_settings.h"
#include "http/http_downloader.h"
#include "http/http_requests_pool.h"
#include "log/channel_log.h"

namespace {

using namespace vantel::http;

class DiscardSink : public vantel::OutputStream {
public:
    std::ptrdiff_t write(std::size_t count, const char*) override {
        bytes += count;
        return static_cast<std::ptrdiff_t>(count);
    }
    void flush() override {}
    void finish() override {}

    std::uint64_t bytes = 0;
};

// Waits for a count of completions signalled from the IO thread.
class Countdown {
public:
    explicit Countdown(std::size_t count) : left_(count) {}
    void done() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (--left_ == 0)
            changed_.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return left_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t left_;
};

void configure(HttpApplicationContext& context, int argc, char** argv, int caArg) {
    auto settings = context.connectionSettings();
    if (argc > caArg)
        settings->caFile = argv[caArg];
    settings->maxBodySize = std::uint64_t(1) << 40;
    settings->openTimeout = 30000;
    settings->readTimeout = 30000;
}

int download(int argc, char** argv) {
    HttpApplicationContext context;
    configure(context, argc, argv, 3);
    auto sink = boost::make_shared<DiscardSink>();
    Countdown finished(1);
    boost::system::error_code result;
    auto downloader = HttpDownloaderImpl::create(
        context.ioContext(), context.connectionSettings(), argv[2], sink,
        [&](HttpDownloaderEvent::Event event, const boost::system::error_code& code) {
            if (event == HttpDownloaderEvent::Opened && code)
                result = code;
            if (event == HttpDownloaderEvent::Finished) {
                if (!result && code != boost::asio::error::eof)
                    result = code;
                finished.done();
            }
            return true;
        },
        nullptr);
    downloader->Start();
    finished.wait();
    downloader.reset();
    std::cout << sink->bytes << " bytes\n";
    if (result) {
        std::cerr << "download failed: " << result.category().name() << ":" << result.value() << "\n";
        return 1;
    }
    return 0;
}

int pool(int argc, char** argv) {
    const std::size_t count = std::strtoul(argv[2], nullptr, 10);
    const std::size_t slots = std::strtoul(argv[3], nullptr, 10);
    HttpApplicationContext context;
    configure(context, argc, argv, 5);
    std::atomic<std::size_t> failures{0};
    Countdown answered(count);
    {
        HttpRequestsPool requests(context, slots);
        HttpSimpleRequest request;
        request.url = argv[4];
        for (std::size_t i = 0; i < count; ++i) {
            requests.performRequest(request, true, [&](const HttpSimpleResponse& response) {
                if (!isRequestSuccessful(response))
                    ++failures;
                answered.done();
            });
        }
        answered.wait();
    }
    std::cout << count << " requests, " << failures << " failed\n";
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Logs as the application does, at its default level (debug), which drops the transport's
    // trace: without sinks boost.log's fallback writes every record, some twenty lines per
    // request, a cost the application never pays.
    vantel::log::init_channel_log(std::filesystem::temp_directory_path().string(), "http_bench", 1);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "download" && argc >= 3)
        return download(argc, argv);
    if (mode == "pool" && argc >= 5)
        return pool(argc, argv);
    std::cerr << "usage: http_bench download <url> [ca file] | pool <count> <slots> <url> [ca file]\n";
    return 2;
}
