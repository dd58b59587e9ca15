// Where the local test peers of the "http_peers" CTest fixture listen (http_peers.sh), read
// from the peers file in the build tree. Test-only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace vantel {
namespace http {

class HttpApplicationContext;

namespace testing {

struct ServedFile {
    std::uint64_t size = 0;
    std::string sha256;  // lower-case hex
};

struct Peers {
    std::string host;  // always 127.0.0.1
    unsigned short httpPort = 0;
    unsigned short httpsPort = 0;           // certificate for localhost and 127.0.0.1, by the test CA
    unsigned short httpsWrongNamePort = 0;  // certificate for otherName, by the test CA
    unsigned short httpsSelfSignedPort = 0; // self-signed certificate for localhost, not trusted
    unsigned short httpProxyPort = 0;       // 0 when no HTTP proxy was started
    std::string httpProxyUser;
    std::string httpProxyPassword;
    unsigned short socksPort = 0;         // dante: SOCKS4 and SOCKS5 without authentication
    unsigned short socksBlockedPort = 0;  // a listening nginx port that dante refuses by rule
    unsigned short socks5AuthPort = 0;    // microsocks: SOCKS5 with user and password
    std::string socks5AuthUser;
    std::string socks5AuthPassword;
    std::string caFile;
    std::string serverCert;
    std::string serverKey;
    std::string otherName;
    std::string docroot;
    std::map<std::string, ServedFile> files;  // by URL path

    [[nodiscard]] std::string httpUrl(const std::string& path) const;
    [[nodiscard]] std::string httpsUrl(const std::string& path) const;
};

// The peers file: $SONVEX_HTTP_PEERS_FILE, else <test data dir>/http-peers/peers.json.
[[nodiscard]] std::string peersFilePath();

// Reads the peers file once; throws std::runtime_error naming the file and the fixture when
// it is missing (run the tests through ctest, or "ctest -R http_peers_setup" first).
[[nodiscard]] const Peers& peers();

// Lower-case hex SHA-256 of `bytes` and of a file's contents.
[[nodiscard]] std::string sha256Hex(const std::string& bytes);
[[nodiscard]] std::string fileSha256Hex(const std::string& path);
[[nodiscard]] std::string readFile(const std::string& path);

// A client context that trusts the peers' CA, with open and read time-outs of 10 s.
[[nodiscard]] std::unique_ptr<HttpApplicationContext> makePeerContext();

// A port of 127.0.0.1 that nothing listens on: bound a moment ago, then released.
[[nodiscard]] unsigned short closedPort();

}  // namespace testing
}  // namespace http
}  // namespace vantel
