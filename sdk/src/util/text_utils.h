// Text conversions between UTF-8 (the program's text), wide strings (one wchar_t per code
// point, used at file-system and log-file boundaries), UTF-16 and the user's locale encoding.
// None of them changes process-wide state; all are safe to call from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/algorithm/string/split.hpp>

namespace vantel {

// Lenient decoders: malformed sequences are dropped, the rest is kept.
[[nodiscard]] std::wstring FromUtf8(const std::string& utf8);
[[nodiscard]] std::u16string Utf8ToUtf16(const std::string& utf8);
[[nodiscard]] std::string ToUtf8(const std::wstring& wide);
[[nodiscard]] std::string Utf16ToUtf8(const std::u16string& utf16);

// Strict converters: one invalid byte or code point makes the whole result empty.
[[nodiscard]] std::wstring Utf8ToWide(const std::string& utf8);
[[nodiscard]] std::string WideToUtf8(const std::wstring& wide);

// Text in the user's locale encoding (the environment's LC_ALL/LC_CTYPE/LANG) to UTF-8.
[[nodiscard]] std::string LocaleToUtf8(const std::string& text);

// 'A' to 'Z' become 'a' to 'z'; every other byte, UTF-8 sequences included, stays as it is,
// whatever the locale (protocol words, extensions and digests, never the user's text).
[[nodiscard]] char AsciiLower(char c);
[[nodiscard]] std::string AsciiLower(std::string text);
// Equal but for the case of 'A' to 'Z'.
[[nodiscard]] bool AsciiEqualsNoCase(std::string_view a, std::string_view b);

// Number of code points of valid UTF-8 (bytes that are not continuation bytes).
[[nodiscard]] std::uint64_t Utf8Length(const std::string& utf8);

[[nodiscard]] std::wstring RemoveInvalidXmlChars(const std::wstring& text);

// Trims white space from both ends, then splits at every `separator`.
[[nodiscard]] std::vector<std::string> Split(std::string text, char separator,
                                             boost::algorithm::token_compress_mode_type compress);

// At most `limit` bytes with white-space runs collapsed; " ... " marks a cut.
[[nodiscard]] std::string Truncate(const std::string& text, size_t limit);

// Replace "\uXXXX"-style escapes by the characters they name.
[[nodiscard]] std::string UnescapeUnicode(const std::string& text);
[[nodiscard]] std::string UnescapeUnicode4(const std::string& text);
[[nodiscard]] std::string UnescapeUnicode6(const std::string& text);
[[nodiscard]] std::wstring UnescapeUnicodeW(const std::string& text);

// The first balanced {...} object at or after the first match of `pattern`; "" when none.
// Throws the regular-expression library's error for an invalid pattern.
[[nodiscard]] std::string FindJsonObject(const std::string& text, const std::string& pattern);

}  // namespace vantel
