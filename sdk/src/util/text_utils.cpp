/*
 * Converts text between UTF-8, wide strings, UTF-16 and the locale encoding, and adds byte-level
 * case, splitting, truncating and escape helpers. The lenient conversions share decode_utf8, which
 * yields code points, and append_utf8, which encodes them. The strict ones go through boost's
 * UTF-8 converters and turn any exception into an empty string. The narrow unescape functions read
 * hex groups with read_hex_group and pass the value to WideToUtf8, with replace_escapes driving
 * the regex-based variants.
 */
#include "util/text_utils.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cwchar>
#include <locale>
#include <regex>
#include <sstream>

#include <boost/algorithm/string/trim.hpp>
#include <boost/program_options/detail/convert.hpp>

namespace vantel {
namespace {

// Calls `emit(code_point)` for every well-formed UTF-8 sequence, dropping the rest.
template <typename Emit>
void decode_utf8(const std::string& utf8, Emit emit) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = p + utf8.size();
    while (p < end) {
        const unsigned char lead = *p++;
        if (lead < 0x80) {
            emit(lead);
            continue;
        }
        int extra;
        char32_t cp;
        // Stray continuation bytes (80 to BF), C0, C1 and F5 to FF fall to the else branch and are
        // dropped one byte at a time.
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            cp = lead & 0x07;
        } else {
            continue;
        }
        if (end - p < extra)
            return;  // cut off by the end of the text
        bool broken = false;
        for (int i = 0; i < extra; ++i) {
            const unsigned char c = *p++;
            if ((c & 0xC0) != 0x80) {
                broken = true;  // this byte goes with the sequence it broke
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        if (broken)
            continue;
        // Catches overlong forms the lead ranges let through, such as E0 80 80 (cp 0, below
        // 0x800), values past U+10FFFF from F4 90 on, and surrogates. For C3 A9: cp = (0x03 << 6)
        // | 0x29 = 0xE9, which is at least 0x80 and is emitted.
        const char32_t smallest = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
        if (cp < smallest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            continue;
        emit(cp);
    }
}

// Encodes one code point in one to four bytes; both callers pass only values up to 0x10FFFF that
// are not surrogates. For 0xE9: 0xC0 | 3 gives C3, then 0x80 | 0x29 gives A9.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool is_surrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

// Reads the escape's group as "0x" + group through a hex stream: reading stops at the first
// non-hex character, and a group without leading hex digits reads as 0.
unsigned long read_hex_group(const std::string& group) {
    std::istringstream in("0x" + group);
    unsigned long value = 0;
    in >> std::hex >> value;
    return value;
}

// Replaces every match of `pattern` by `character(group)`, or by "X" when that throws.
template <typename Char, typename Character>
std::basic_string<Char> replace_escapes(const std::basic_string<Char>& text,
                                        const std::basic_regex<Char>& pattern, Character character) {
    using iterator = std::regex_iterator<typename std::basic_string<Char>::const_iterator>;
    std::basic_string<Char> out;
    // `last` marks the end of the previous match, so text between matches and after the last one
    // is copied unchanged; with no match the input comes back whole.
    auto last = text.cbegin();
    for (iterator it(text.cbegin(), text.cend(), pattern), end; it != end; ++it) {
        const auto& match = *it;
        out.append(last, match[0].first);
        try {
            out += character(match[1].str());
        } catch (...) {
            out += Char('X');
        }
        last = match[0].second;
    }
    out.append(last, text.cend());
    return out;
}

std::string unescape(const std::string& text, const std::regex& pattern, unsigned long offset) {
    return replace_escapes(text, pattern, [offset](const std::string& group) {
        const unsigned long value = read_hex_group(group) - offset;
        return WideToUtf8(std::wstring(1, static_cast<wchar_t>(value)));
    });
}

}  // namespace

std::wstring FromUtf8(const std::string& utf8) {
    std::wstring out;
    // Reserving the byte count is enough, since each code point takes at least one byte.
    out.reserve(utf8.size());
    decode_utf8(utf8, [&](char32_t cp) { out += static_cast<wchar_t>(cp); });
    return out;
}

std::u16string Utf8ToUtf16(const std::string& utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    decode_utf8(utf8, [&](char32_t cp) {
        if (cp <= 0xFFFF) {
            out += static_cast<char16_t>(cp);
        } else {
            // Code points above U+FFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
            // giving 0xD800 + 0x3D = D83D and 0xDC00 + 0x200 = DE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
    });
    return out;
}

std::string ToUtf8(const std::wstring& wide) {
    std::string out;
    out.reserve(wide.size());
    for (wchar_t w : wide) {
        const auto cp = static_cast<char32_t>(w);
        // A negative wchar_t converts to a value far above 0x10FFFF, so it is dropped here along
        // with surrogates.
        if (cp > 0x10FFFF || is_surrogate(cp))
            continue;
        append_utf8(out, cp);
    }
    return out;
}

std::string Utf16ToUtf8(const std::u16string& utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        const char16_t unit = utf16[i];
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            continue;  // a low surrogate on its own
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate as the last unit has no partner and ends the output.
            if (i + 1 == utf16.size())
                break;
            const char16_t low = utf16[++i];
            if (low < 0xDC00 || low > 0xDFFF)
                continue;  // dropped together with the unit that broke the pair
            // Rebuilds the code point from the pair's 10-bit halves: D83D DE00 gives ((0x3D << 10)
            // | 0x200) + 0x10000 = 0x1F600.
            append_utf8(out, (((unit & 0x3FF) << 10) | (low & 0x3FF)) + 0x10000);
            continue;
        }
        append_utf8(out, unit);
    }
    return out;
}

std::wstring Utf8ToWide(const std::string& utf8) {
    try {
        return boost::from_utf8(utf8);
    } catch (...) {
        return {};
    }
}

std::string WideToUtf8(const std::wstring& wide) {
    try {
        return boost::to_utf8(wide);
    } catch (...) {
        return {};
    }
}

std::string LocaleToUtf8(const std::string& text) {
    // A private locale object instead of setlocale(LC_ALL, ""): other threads keep theirs.
    locale_t user = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    // An unusable environment locale falls back to "C"; if even that fails, the result is empty.
    if (user == static_cast<locale_t>(0))
        user = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (user == static_cast<locale_t>(0))
        return {};
    // uselocale switches only the calling thread, and the previous setting is restored before
    // returning.
    const locale_t previous = uselocale(user);
    std::wstring wide;
    std::mbstate_t state{};
    const char* src = text.c_str();
    // The first pass, with a null destination, only counts wide characters; (size_t)-1 means a
    // sequence invalid in the locale, and the result is then empty.
    const size_t length = std::mbsrtowcs(nullptr, &src, 0, &state);
    if (length != static_cast<size_t>(-1)) {
        wide.resize(length);
        // src and state are reset so the second pass converts from the same start as the count.
        src = text.c_str();
        state = std::mbstate_t{};
        std::mbsrtowcs(wide.data(), &src, length, &state);
    }
    uselocale(previous);
    freelocale(user);
    return WideToUtf8(wide);
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string AsciiLower(std::string text) {
    for (char& c : text)
        c = AsciiLower(c);
    return text;
}

bool AsciiEqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

std::uint64_t Utf8Length(const std::string& utf8) {
    std::uint64_t count = 0;
    for (char c : utf8)
        if (static_cast<signed char>(c) >= -64)
            ++count;
    return count;
}

std::wstring RemoveInvalidXmlChars(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        const auto cp = static_cast<char32_t>(w);
        const bool control = cp < 0x20 && cp != 0x09 && cp != 0x0A && cp != 0x0D;
        // Besides controls below 0x20 other than tab, line feed and carriage return, this drops
        // DEL and 0x80 to 0x9F, surrogates, U+FDD0 to U+FDDF, and everything above U+FFFD,
        // supplementary code points included.
        const bool invalid = control || (cp >= 0x7F && cp <= 0x9F) || is_surrogate(cp) ||
                             (cp >= 0xFDD0 && cp <= 0xFDDF) || cp > 0xFFFD;
        if (!invalid)
            out += w;
    }
    return out;
}

std::vector<std::string> Split(std::string text, char separator,
                               boost::algorithm::token_compress_mode_type compress) {
    // Trimming happens before splitting, so blanks around inner separators stay: " a , b " gives
    // "a " and " b". With token_compress_on, adjacent separators count as one.
    boost::algorithm::trim(text);
    std::vector<std::string> pieces;
    boost::algorithm::split(pieces, text, [separator](char c) { return c == separator; }, compress);
    return pieces;
}

std::string Truncate(const std::string& text, size_t limit) {
    // Only the first 2 * limit bytes are looked at, and each white-space run keeps its first
    // character. With limit 4, "ab   cd" collapses to "ab cd" (5 bytes), which is cut to "ab c"
    // and gets " ... ".
    const std::string head = text.substr(0, 2 * limit);
    std::string out;
    out.reserve(head.size());
    bool in_space = false;
    for (char c : head) {
        const bool space = std::isspace(static_cast<unsigned char>(c)) != 0;
        if (!(space && in_space))
            out += c;
        in_space = space;
    }
    if (out.size() > limit) {
        out.resize(limit);
        out += " ... ";
    }
    return out;
}

// The expression \\u([0-9a-zA-Z]+) in one pass: std::regex recursed once per character of a
// long group and overflowed the stack.
std::string UnescapeUnicode(const std::string& text) {
    const auto is_alnum = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        // An escape needs a backslash, a 'u' and at least one letter or digit after it; anything
        // else, including a backslash in the last two bytes, is copied as is.
        if (text[pos] != '\\' || pos + 2 >= text.size() || text[pos + 1] != 'u' || !is_alnum(text[pos + 2])) {
            out += text[pos++];
            continue;
        }
        size_t end = pos + 2;
        while (end < text.size() && is_alnum(text[end]))
            ++end;
        try {
            out += WideToUtf8(std::wstring(1, static_cast<wchar_t>(read_hex_group(text.substr(pos + 2, end - pos - 2)))));
        } catch (...) {
            out += 'X';
        }
        pos = end;
    }
    return out;
}

std::string UnescapeUnicode4(const std::string& text) {
    static const std::regex pattern(R"(\\u([0-9a-zA-Z]{4}))");
    return unescape(text, pattern, 0);
}

std::string UnescapeUnicode6(const std::string& text) {
    static const std::regex pattern(R"(\\u([0-9a-zA-Z]{6}))");
    return unescape(text, pattern, 0x2500);
}

std::wstring UnescapeUnicodeW(const std::string& text) {
    static const std::wregex pattern(LR"(\\u([0-9a-zA-Z]{4}))");
    // The text is matched as wide characters, and each group goes back to UTF-8 for reading; text
    // that is not valid UTF-8 gives an empty result.
    return replace_escapes(Utf8ToWide(text), pattern, [](const std::wstring& group) {
        return std::wstring(1, static_cast<wchar_t>(read_hex_group(ToUtf8(group))));
    });
}

std::string FindJsonObject(const std::string& text, const std::string& pattern) {
    const std::wstring wide = Utf8ToWide(text);
    const std::wregex expression(Utf8ToWide(pattern));
    std::wsmatch match;
    // Without a match, `pos` starts at the end, so the scan does not run and the result is empty.
    size_t pos = std::regex_search(wide, match, expression) ? static_cast<size_t>(match.position(0))
                                                            : wide.size();
    bool in_string = false;
    int depth = 0;
    size_t start = std::wstring::npos;
    for (; pos < wide.size(); ++pos) {
        const wchar_t c = wide[pos];
        // A backslash skips the character after it, inside strings or not, so an escaped quote
        // does not end a string.
        if (c == L'\\') {
            ++pos;
            continue;
        }
        if (c == L'"') {
            in_string = !in_string;
            continue;
        }
        if (in_string)
            continue;
        // Braces count only outside strings, and a closing brace at depth 0 is ignored. For x =
        // {"a":"}"} with pattern x, the brace inside the string is skipped and {"a":"}"} is
        // returned.
        if (c == L'{') {
            if (depth++ == 0)
                start = pos;
        } else if (c == L'}' && depth > 0) {
            if (--depth == 0)
                return WideToUtf8(wide.substr(start, pos - start + 1));
        }
    }
    return {};
}

}  // namespace vantel
