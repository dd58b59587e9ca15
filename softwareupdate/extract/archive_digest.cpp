/*
 * Computes a file's SHA-256 through OpenSSL's EVP interface and compares it with an expected hex
 * digest. Both public functions go through hash_file, which reads the file in 64 KiB pieces, asks
 * the cancel callback before each one and writes the digest as lower-case hex. check_sha256
 * validates the expected text first, so a malformed digest never costs a read.
 */
#include "archive_digest.h"

#include "util/text_utils.h"

#include <openssl/evp.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <memory>

namespace vantel::archive {

namespace {

constexpr std::size_t kDigestHexSize = 64;

std::string normalize(const std::string &text)
{
    // Empty or blank-only text becomes empty, which is_digest then rejects as no_digest.
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    // Lower-cased so that upper-case hex from a feed compares equal to the lower-case digits that
    // hash_file writes.
    return vantel::AsciiLower(text.substr(first, last - first + 1));
}

bool is_digest(const std::string &text)
{
    if (text.size() != kDigestHexSize)
        return false;
    for (const char c : text) {
        // Cast to unsigned char because isxdigit is undefined for negative char values other than
        // EOF.
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

enum class reading { done, unreadable, cancelled };

// Reads the file through SHA-256; `text` gets the digest when done.
reading hash_file(const std::string &path, const digest_cancel &cancelled, std::string &text)
{
    // The "e" mode flag is a glibc extension for close-on-exec; both handles free themselves on
    // every return.
    const std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "rbe"),
                                                                  &std::fclose);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          &EVP_MD_CTX_free);
    if (!file || !context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return reading::unreadable;
    std::array<unsigned char, 1 << 16> buffer;
    for (;;) {
        if (cancelled && cancelled())
            return reading::cancelled;
        const std::size_t read = std::fread(buffer.data(), 1, buffer.size(), file.get());
        // fread returns 0 both at end of file and on an error; ferror below tells them apart, so a
        // failed read is reported as unreadable rather than hashed short.
        if (read == 0)
            break;
        if (EVP_DigestUpdate(context.get(), buffer.data(), read) != 1)
            return reading::unreadable;
    }
    if (std::ferror(file.get()))
        return reading::unreadable;
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest;
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &size) != 1)
        return reading::unreadable;
    static constexpr char hex[] = "0123456789abcdef";
    text.clear();
    for (unsigned int i = 0; i < size; ++i) {
        // Each byte gives two digits, high nibble first: 0x3a becomes '3' then 'a', so SHA-256's
        // 32 bytes give 64 characters.
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 0x0F];
    }
    return reading::done;
}

} // namespace

std::optional<std::string> file_sha256(const std::string &path)
{
    std::string text;
    if (hash_file(path, {}, text) != reading::done)
        return std::nullopt;
    return text;
}

digest_check check_sha256(const std::string &path, const std::string &expected,
                          const digest_cancel &cancelled)
{
    const std::string wanted = normalize(expected);
    if (!is_digest(wanted))
        return digest_check::no_digest;
    std::string actual;
    switch (hash_file(path, cancelled, actual)) {
    case reading::unreadable:
        return digest_check::unreadable;
    case reading::cancelled:
        return digest_check::cancelled;
    case reading::done:
        break;
    }
    return actual == wanted ? digest_check::matches : digest_check::mismatch;
}

} // namespace vantel::archive
