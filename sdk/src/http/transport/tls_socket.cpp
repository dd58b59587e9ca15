#include "tls_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

#include <boost/asio/append.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

namespace vantel {
namespace http {
namespace detail {

namespace asio = boost::asio;
using boost::system::error_code;
using tcp = asio::ip::tcp;

namespace {

// The BIO under OpenSSL, straight on the socket. It asks the socket for its descriptor at
// every call: once the socket is closed OpenSSL gets EBADF instead of a number the system may
// have handed out again. Sends use MSG_NOSIGNAL, where OpenSSL's socket BIO would raise SIGPIPE.
tcp::socket& bioSocket(BIO* bio) { return *static_cast<tcp::socket*>(BIO_get_data(bio)); }

bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

int bioRead(BIO* bio, char* data, int size) {
    BIO_clear_retry_flags(bio);
    const ssize_t got = ::recv(bioSocket(bio).native_handle(), data, static_cast<std::size_t>(size), 0);
    if (got == 0)
        BIO_set_flags(bio, BIO_FLAGS_IN_EOF);  // OpenSSL tells a cut from a close_notify by this
    else if (got < 0 && wouldBlock(errno))
        BIO_set_retry_read(bio);
    return static_cast<int>(got);
}

int bioWrite(BIO* bio, const char* data, int size) {
    BIO_clear_retry_flags(bio);
    const ssize_t sent =
        ::send(bioSocket(bio).native_handle(), data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
    if (sent < 0 && wouldBlock(errno))
        BIO_set_retry_write(bio);
    return static_cast<int>(sent);
}

long bioControl(BIO* bio, int command, long, void*) {
    switch (command) {
    case BIO_CTRL_FLUSH:
        return 1;
    case BIO_CTRL_EOF:
        return BIO_test_flags(bio, BIO_FLAGS_IN_EOF) != 0;
    default:
        return 0;
    }
}

int bioCreate(BIO* bio) {
    BIO_set_init(bio, 1);
    return 1;
}

BIO_METHOD* socketMethod() {
    static BIO_METHOD* const method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "vantel asio socket");
        if (made) {
            BIO_meth_set_read(made, bioRead);
            BIO_meth_set_write(made, bioWrite);
            BIO_meth_set_ctrl(made, bioControl);
            BIO_meth_set_create(made, bioCreate);
        }
        return made;
    }();
    return method;
}

int clampedSize(std::size_t size) { return size > INT_MAX ? INT_MAX : static_cast<int>(size); }

enum class Want { Nothing, Read, Write };

// What a failed SSL call (result <= 0) asks for, or the error it ends with, as asio's stream
// reports it. Reads OpenSSL's error queue and the errno the call left.
Want classify(SSL* ssl, int result, int callErrno, error_code& error) {
    const int sslError = SSL_get_error(ssl, result);
    const unsigned long queued = ERR_get_error();
    switch (sslError) {
    case SSL_ERROR_WANT_READ:
        return Want::Read;
    case SSL_ERROR_WANT_WRITE:
        return Want::Write;
    case SSL_ERROR_ZERO_RETURN:
        error = asio::error::eof;
        return Want::Nothing;
    case SSL_ERROR_SYSCALL:
        if (queued != 0)
            error = error_code(static_cast<int>(queued), asio::error::get_ssl_category());
        else if (callErrno != 0)
            error = error_code(callErrno, boost::system::system_category());
        else
            error = asio::ssl::error::stream_truncated;
        return Want::Nothing;
    default:
        if (ERR_GET_LIB(queued) == ERR_LIB_SSL && ERR_GET_REASON(queued) == SSL_R_UNEXPECTED_EOF_WHILE_READING)
            error = asio::ssl::error::stream_truncated;
        else
            error = error_code(static_cast<int>(queued), asio::error::get_ssl_category());
        return Want::Nothing;
    }
}

// Runs `call` (an SSL function's result) with a clean error queue and errno.
template <class Call>
int runSsl(Call call, int& callErrno) {
    ERR_clear_error();
    errno = 0;
    const int result = call();
    callErrno = errno;
    return result;
}

}  // namespace

void throwSslError(const char* what) {
    throw boost::system::system_error(error_code(static_cast<int>(ERR_get_error()), asio::error::get_ssl_category()),
                                      what);
}

namespace {

// A file's identity for the store cache: its time and size when it exists, so a file rewritten
// in place (a CA bundle updated) is read anew.
std::string fileIdentity(const char* path) {
    struct stat info {};
    if (!path || ::stat(path, &info) != 0)
        return "-";
    return std::to_string(info.st_mtim.tv_sec) + '.' + std::to_string(info.st_mtim.tv_nsec) + '|' +
           std::to_string(info.st_size);
}

using StorePtr = std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)>;

// The trust store made from one set of files: read once and shared by every connection's
// context (parsing the system bundle took about 20 ms of CPU for each HTTPS request). The cache
// holds one reference to the newest store of each set and each context one of its own, so a
// store replaced after its files changed is freed with the last context that uses it.
struct CachedStore {
    std::string identity;  // fileIdentity of the files it was read from
    StorePtr store{nullptr, &X509_STORE_free};
};

// The store for the system's trust anchors (as SSL_CERT_FILE and SSL_CERT_DIR name them) and
// the extra CA file, with a reference for the caller.
StorePtr sharedTrustStore(const std::string& caFile) {
    static std::mutex mutex;
    static auto* stores = new std::map<std::string, CachedStore>();
    const char* dir = std::getenv(X509_get_default_cert_dir_env());
    const char* file = std::getenv(X509_get_default_cert_file_env());
    const char* systemFile = file ? file : X509_get_default_cert_file();
    const std::string paths =
        std::string(systemFile) + '\n' + (dir ? dir : X509_get_default_cert_dir()) + '\n' + caFile;
    const std::string identity =
        fileIdentity(systemFile) + '\n' + (caFile.empty() ? std::string() : fileIdentity(caFile.c_str()));
    std::lock_guard<std::mutex> lock(mutex);
    CachedStore& cached = (*stores)[paths];
    if (!cached.store || cached.identity != identity) {
        StorePtr store(X509_STORE_new(), &X509_STORE_free);
        if (!store || X509_STORE_set_default_paths(store.get()) != 1)
            throwSslError("set_default_verify_paths");
        if (!caFile.empty() && X509_STORE_load_file(store.get(), caFile.c_str()) != 1)
            throwSslError("load_verify_file");
        cached.store = std::move(store);
        cached.identity = identity;
    }
    if (X509_STORE_up_ref(cached.store.get()) != 1)
        throwSslError("X509_STORE_up_ref");
    return StorePtr(cached.store.get(), &X509_STORE_free);
}

}  // namespace

std::unique_ptr<asio::ssl::context> makeTlsContext(const std::string& caFile) {
    auto context = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
    // TLS 1.2 at least, 1.3 welcome; OpenSSL 3's security level and renegotiation defaults stay.
    if (SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_2_VERSION) != 1)
        throwSslError("set_min_proto_version");
    context->set_verify_mode(asio::ssl::verify_peer);
    // The context takes over the reference the cache handed out.
    SSL_CTX_set_cert_store(context->native_handle(), sharedTrustStore(caFile).release());
    return context;
}

TlsSocket::TlsSocket(asio::io_context& io, asio::ssl::context& context)
    : socket_(io), ssl_(SSL_new(context.native_handle())) {
    if (!ssl_)
        throwSslError("SSL_new");
    BIO* bio = socketMethod() ? BIO_new(socketMethod()) : nullptr;
    if (!bio) {
        SSL_free(ssl_);
        throwSslError("BIO_new");
    }
    BIO_set_data(bio, &socket_);
    SSL_set_bio(ssl_, bio, bio);
    SSL_set_mode(ssl_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // Read-ahead into OpenSSL's buffer of one record: a socket read takes the rest of a record
    // and the start of the next, so a record costs one read rather than two (header, then
    // body). A larger buffer would not help: OpenSSL moves what is left to the buffer's front
    // at every record.
    SSL_set_read_ahead(ssl_, 1);
    SSL_set_connect_state(ssl_);
}

TlsSocket::~TlsSocket() { SSL_free(ssl_); }

void TlsSocket::setPeerName(const std::string& host) {
    error_code notAddress;
    asio::ip::make_address(host, notAddress);
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl_);
    // No SNI for address literals (RFC 6066); an address must be among the certificate's IP names.
    if (!notAddress) {
        if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1)
            throwSslError("X509_VERIFY_PARAM_set1_ip_asc");
        return;
    }
    if (SSL_set_tlsext_host_name(ssl_, host.c_str()) != 1)
        throwSslError("SSL_set_tlsext_host_name");
    X509_VERIFY_PARAM_set_hostflags(param, 0);
    if (X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size()) != 1)
        throwSslError("X509_VERIFY_PARAM_set1_host");
}

// Each operation below runs its SSL call until the call no longer waits on the socket. A wait
// that ends in an error (the socket closed or cancelled) completes without touching `this`,
// which may be gone by then. A completion inside the initiating call is posted, never run there.

namespace {

// Waits until the socket can be read (or written), then hands the handler to `retry`; a failed
// wait completes the handler with the error, followed by `extra` (the byte count of a read or
// write).
template <class Handler, class Retry, class... Extra>
void waitThenRetry(tcp::socket& socket, bool forRead, Handler handler, Retry retry, Extra... extra) {
    socket.async_wait(forRead ? tcp::socket::wait_read : tcp::socket::wait_write,
                      [executor = socket.get_executor(), handler = std::move(handler), retry = std::move(retry),
                       extra...](const error_code& waited) mutable {
                          if (waited)
                              return asio::dispatch(executor, asio::append(std::move(handler), waited, extra...));
                          retry(std::move(handler));
                      });
}

}  // namespace

void TlsSocket::asyncHandshake(DoneHandler handler) {
    const executor_type executor = get_executor();
    error_code error;
    if (!socket_.is_open())
        error = asio::error::bad_descriptor;
    else
        socket_.non_blocking(true, error);  // OpenSSL reads the descriptor itself
    int callErrno = 0;
    const int result = error ? 0 : runSsl([this] { return SSL_do_handshake(ssl_); }, callErrno);
    if (!error && result != 1) {
        const Want want = classify(ssl_, result, callErrno, error);
        if (want != Want::Nothing)
            return waitThenRetry(socket_, want == Want::Read, std::move(handler),
                                 [this](DoneHandler next) { asyncHandshake(std::move(next)); });
    }
    asio::post(executor, asio::append(std::move(handler), error));
}

void TlsSocket::asyncShutdown(DoneHandler handler) {
    const executor_type executor = get_executor();
    error_code error;
    Want want = Want::Nothing;
    if (!socket_.is_open()) {
        error = asio::error::bad_descriptor;
    } else {
        int callErrno = 0;
        int result = runSsl([this] { return SSL_shutdown(ssl_); }, callErrno);
        // 0: our close_notify is out; the second call waits for the peer's.
        if (result == 0)
            result = runSsl([this] { return SSL_shutdown(ssl_); }, callErrno);
        if (result == 0)
            want = Want::Read;
        else if (result < 0)
            want = classify(ssl_, result, callErrno, error);
    }
    if (want != Want::Nothing)
        return waitThenRetry(socket_, want == Want::Read, std::move(handler),
                             [this](DoneHandler next) { asyncShutdown(std::move(next)); });
    asio::post(executor, asio::append(std::move(handler), error));
}

void TlsSocket::readSome(asio::mutable_buffer buffer, IoHandler handler) {
    const executor_type executor = get_executor();
    if (heldReadError_ || buffer.size() == 0 || !socket_.is_open()) {
        error_code error = std::exchange(heldReadError_, error_code());
        if (!error && buffer.size() > 0)
            error = asio::error::bad_descriptor;
        return asio::post(executor, asio::append(std::move(handler), error, std::size_t{0}));
    }
    char* const data = static_cast<char*>(buffer.data());
    std::size_t placed = 0;
    error_code error;
    // As many records as the caller's memory takes: those in OpenSSL's buffer, then whatever
    // the socket has now.
    // A successful SSL_read leaves the error queue as it found it: one clearing serves the loop.
    ERR_clear_error();
    while (placed < buffer.size()) {
        errno = 0;
        const int result = SSL_read(ssl_, data + placed, clampedSize(buffer.size() - placed));
        const int callErrno = errno;
        if (result > 0) {
            placed += static_cast<std::size_t>(result);
            continue;
        }
        const Want want = classify(ssl_, result, callErrno, error);
        if (want == Want::Nothing || placed > 0)
            break;
        return waitThenRetry(
            socket_, want == Want::Read, std::move(handler),
            [this, buffer](IoHandler next) { readSome(buffer, std::move(next)); }, std::size_t{0});
    }
    // Bytes first; the end or failure that followed them comes with the next read.
    if (placed > 0 && error)
        heldReadError_ = std::exchange(error, error_code());
    asio::post(executor, asio::append(std::move(handler), error, placed));
}

void TlsSocket::writeSome(asio::const_buffer buffer, IoHandler handler) {
    const executor_type executor = get_executor();
    if (buffer.size() == 0 || !socket_.is_open()) {
        const error_code error = buffer.size() == 0 ? error_code() : error_code(asio::error::bad_descriptor);
        return asio::post(executor, asio::append(std::move(handler), error, std::size_t{0}));
    }
    int callErrno = 0;
    const int result = runSsl([&] { return SSL_write(ssl_, buffer.data(), clampedSize(buffer.size())); }, callErrno);
    if (result > 0)
        return asio::post(executor, asio::append(std::move(handler), error_code(), static_cast<std::size_t>(result)));
    error_code error;
    const Want want = classify(ssl_, result, callErrno, error);
    if (want == Want::Nothing)
        return asio::post(executor, asio::append(std::move(handler), error, std::size_t{0}));
    waitThenRetry(
        socket_, want == Want::Read, std::move(handler),
        [this, buffer](IoHandler next) { writeSome(buffer, std::move(next)); }, std::size_t{0});
}

}  // namespace detail
}  // namespace http
}  // namespace vantel
