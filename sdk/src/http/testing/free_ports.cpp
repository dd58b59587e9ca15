// Prints N distinct free TCP ports of 127.0.0.1, one a line, for test servers that cannot
// listen on port 0 themselves. All N sockets are bound at once, so the ports differ; another
// program may still take one before the server binds it, and the caller retries then.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 1;
    if (count <= 0 || count > 64)
        return 2;
    std::vector<int> sockets;
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof(address);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            std::perror("free_ports");
            return 1;
        }
        std::printf("%u\n", static_cast<unsigned>(ntohs(address.sin_port)));
        sockets.push_back(fd);
    }
    for (const int fd : sockets)
        ::close(fd);
    return 0;
}
