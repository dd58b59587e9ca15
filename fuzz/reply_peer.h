// A peer for the targets that fuzz what the HTTP transport reads from the network: it listens
// on 127.0.0.1 inside the target's own io_context, sends each accepted connection the input's
// bytes, ends its sending side, and reads and drops what the client writes until the client
// closes. Nothing leaves the machine, and the client reads the input as a server's reply.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

namespace fuzzing {

class ReplyPeer {
public:
    using tcp = boost::asio::ip::tcp;

    ReplyPeer() : acceptor_(io_, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0)) {}

    [[nodiscard]] boost::asio::io_context& io() { return io_; }
    [[nodiscard]] unsigned short port() const { return acceptor_.local_endpoint().port(); }

    // Serves `reply` to every connection while `run` runs.
    void serve(std::string reply) {
        reply_ = std::make_shared<const std::string>(std::move(reply));
        accept();
    }

    // Runs the io_context until the client's work, started before, is done (`done` holds) and
    // the peer's own connections have ended; bounded, so a client that never ends is a finding
    // of the target's time limit rather than a silent stall here.
    template <class Done>
    void run(const Done& done) {
        io_.restart();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        while (!done() && std::chrono::steady_clock::now() < until)
            io_.run_one_for(std::chrono::milliseconds(100));
        acceptor_.cancel();
        io_.restart();
        io_.run_for(std::chrono::seconds(1));
    }

private:
    void accept() {
        auto socket = std::make_shared<tcp::socket>(io_);
        acceptor_.async_accept(*socket, [this, socket](const boost::system::error_code& error) {
            if (error)
                return;
            accept();
            auto reply = reply_;
            boost::asio::async_write(*socket, boost::asio::buffer(*reply),
                                     [socket, reply](const boost::system::error_code&, std::size_t) {
                                         boost::system::error_code ignored;
                                         socket->shutdown(tcp::socket::shutdown_send, ignored);
                                         drain(socket);
                                     });
        });
    }

    static void drain(const std::shared_ptr<tcp::socket>& socket) {
        auto sink = std::make_shared<std::array<char, 4096>>();
        socket->async_read_some(boost::asio::buffer(*sink),
                                [socket, sink](const boost::system::error_code& error, std::size_t) {
                                    if (!error)
                                        return drain(socket);
                                    // No TIME_WAIT left behind: many inputs, one port each.
                                    boost::system::error_code ignored;
                                    socket->set_option(tcp::socket::linger(true, 0), ignored);
                                    socket->close(ignored);
                                });
    }

    boost::asio::io_context io_;
    tcp::acceptor acceptor_;
    std::shared_ptr<const std::string> reply_;
};

}  // namespace fuzzing
