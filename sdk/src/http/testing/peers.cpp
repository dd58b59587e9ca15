/*
 * Reads the JSON peers file once into a Peers record, kept in a function-local static, and offers
 * test helpers around it: URL building, SHA-256 hex digests, whole-file reads, a client context
 * that trusts the peers' CA, and a loopback port with no listener.
 */
#include "peers.h"

#include "http/http_application_context.h"
#include "http/http_connection_settings.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

namespace vantel {
namespace http {
namespace testing {
namespace {

// Each byte becomes two lower-case hex digits, high nibble first; for example, 0x3f gives "3f".
std::string hex(const unsigned char* bytes, unsigned length) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned i = 0; i < length; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

Peers loadPeers() {
    const std::string path = peersFilePath();
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("no test peers file " + path +
                                 "; the CTest fixture http_peers writes it (ctest -R http_peers_setup)");
    const nlohmann::json json = nlohmann::json::parse(in);
    Peers peers;
    // at() throws a json exception when a required key is missing; http_proxy, socks and
    // socks5_auth are optional, and their ports stay 0 when absent.
    peers.host = json.at("host").get<std::string>();
    peers.httpPort = json.at("http_port").get<unsigned short>();
    peers.httpsPort = json.at("https_port").get<unsigned short>();
    peers.httpsWrongNamePort = json.at("https_wrong_name_port").get<unsigned short>();
    peers.httpsSelfSignedPort = json.at("https_self_signed_port").get<unsigned short>();
    if (json.contains("http_proxy")) {
        const auto& proxy = json.at("http_proxy");
        peers.httpProxyPort = proxy.at("port").get<unsigned short>();
        peers.httpProxyUser = proxy.at("user").get<std::string>();
        peers.httpProxyPassword = proxy.at("password").get<std::string>();
    }
    if (json.contains("socks")) {
        peers.socksPort = json.at("socks").at("port").get<unsigned short>();
        peers.socksBlockedPort = json.at("socks").at("blocked_port").get<unsigned short>();
    }
    if (json.contains("socks5_auth")) {
        const auto& socks = json.at("socks5_auth");
        peers.socks5AuthPort = socks.at("port").get<unsigned short>();
        peers.socks5AuthUser = socks.at("user").get<std::string>();
        peers.socks5AuthPassword = socks.at("password").get<std::string>();
    }
    peers.caFile = json.at("ca_file").get<std::string>();
    peers.serverCert = json.at("server_cert").get<std::string>();
    peers.serverKey = json.at("server_key").get<std::string>();
    peers.otherName = json.at("other_name").get<std::string>();
    peers.docroot = json.at("docroot").get<std::string>();
    // Keys are URL paths, and each value holds the served size and the SHA-256 hex.
    for (const auto& file : json.at("files").items())
        peers.files[file.key()] = {file.value().at("size").get<std::uint64_t>(),
                                   file.value().at("sha256").get<std::string>()};
    return peers;
}

}  // namespace

std::string Peers::httpUrl(const std::string& path) const {
    return "http://" + host + ":" + std::to_string(httpPort) + path;
}

std::string Peers::httpsUrl(const std::string& path) const {
    // Built on the name localhost rather than on the host field.
    return "https://localhost:" + std::to_string(httpsPort) + path;
}

std::string peersFilePath() {
    // The environment variable overrides the directory fixed at build time.
    if (const char* path = std::getenv("SONVEX_HTTP_PEERS_FILE"))
        return path;
    return std::string(SONVEX_HTTP_PEERS_DIR) + "/peers.json";
}

const Peers& peers() {
    // Initialisation of a function-local static is thread-safe, and if loadPeers() throws, the
    // next call tries again.
    static const Peers loaded = loadPeers();
    return loaded;
}

std::string sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    // For SHA-256 the digest length comes back as 32, which gives 64 hex characters.
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    return hex(digest, length);
}

unsigned short closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 in the address lets bind pick one; getsockname reads it back, and close releases it,
    // so nothing listens there afterwards.
    socklen_t length = sizeof(address);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    // Copies the whole file through its stream buffer, in binary mode, so the bytes are kept
    // unchanged.
    text << in.rdbuf();
    return text.str();
}

std::string fileSha256Hex(const std::string& path) {
    return sha256Hex(readFile(path));
}

std::unique_ptr<HttpApplicationContext> makePeerContext() {
    auto context = std::make_unique<HttpApplicationContext>();
    context->connectionSettings()->caFile = peers().caFile;
    // Both time-outs are 10000 ms, the 10 s the header promises.
    context->connectionSettings()->openTimeout = 10000;
    context->connectionSettings()->readTimeout = 10000;
    return context;
}

}  // namespace testing
}  // namespace http
}  // namespace vantel
