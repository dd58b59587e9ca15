// Serves one file over plain HTTP on 127.0.0.1, slowly or cut short, for the update tests
// under Xvfb: every connection gets the response headers with the whole file's length, then
// the bytes in pieces with a pause between them, and the connection closes after the last
// piece, or after `cut` bytes when that is given.
//   archive_peer <file> <piece bytes> <pause ms> [cut]
// Prints the port on the first line, then runs until it is killed.
#include "fake_peer.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace peer = vantel::http::testing;

int main(int argc, char **argv)
{
    if (argc != 4 && argc != 5) {
        std::cerr << "usage: archive_peer <file> <piece bytes> <pause ms> [cut]\n";
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const std::string body{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const std::size_t piece = std::strtoul(argv[2], nullptr, 10);
    const std::chrono::milliseconds pause(std::strtoul(argv[3], nullptr, 10));
    const std::size_t end = argc == 5 ? std::strtoul(argv[4], nullptr, 10) : body.size();
    if (!file || body.empty() || piece == 0) {
        std::cerr << "archive_peer: can't read " << argv[1] << "\n";
        return 2;
    }

    std::vector<peer::PeerStep> script{
        peer::readRequest(),
        peer::send("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                   + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n")};
    for (std::size_t at = 0; at < end && at < body.size(); at += piece) {
        script.push_back(peer::send(body.substr(at, std::min(piece, end - at))));
        if (pause.count() > 0)
            script.push_back(peer::stall(pause));
    }
    script.push_back(peer::closeConnection());

    // Blocked before the peer's thread starts, so that only sigwait takes them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    peer::FakePeer server(std::move(script));
    std::cout << server.port() << std::endl;
    int received = 0;
    sigwait(&signals, &received);
    return 0;
}
