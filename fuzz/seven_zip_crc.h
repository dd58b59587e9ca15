// The 7z targets' mutator: libFuzzer's own mutation, then the checksums of the start header
// made right again, so that a mutated input passes the reader's checksum tests and reaches the
// header behind them. Defines LLVMFuzzerCustomMutator: include it once per target.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t *data, std::size_t size, std::size_t max_size);

namespace seven_zip_fuzzing {

// CRC-32 as 7z stores it (the IEEE polynomial, reflected).
inline std::uint32_t crc32(const std::uint8_t *data, std::size_t size)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int bit = 0; bit < 8; ++bit)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

inline std::uint64_t read_le(const std::uint8_t *at, int bytes)
{
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | at[i];
    return value;
}

inline void write_le32(std::uint8_t *at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Signature (6 bytes), version (2), start header CRC (4), then the start header: next
// header offset (8), size (8) and CRC (4). The next header's CRC is set when the header
// lies within the input; the start header's CRC always.
inline void fix_header_checksums(std::uint8_t *data, std::size_t size)
{
    constexpr std::size_t signature_header_size = 32;
    static const std::uint8_t signature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
    if (size < signature_header_size || std::memcmp(data, signature, sizeof signature) != 0)
        return;
    const std::uint64_t offset = read_le(data + 12, 8);
    const std::uint64_t length = read_le(data + 20, 8);
    const std::size_t room = size - signature_header_size;
    if (offset <= room && length <= room - offset)
        write_le32(data + 28, crc32(data + signature_header_size + offset, length));
    write_le32(data + 8, crc32(data + 12, 20));
}

} // namespace seven_zip_fuzzing

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t *data, std::size_t size,
                                               std::size_t max_size, unsigned int)
{
    size = LLVMFuzzerMutate(data, size, max_size);
    seven_zip_fuzzing::fix_header_checksums(data, size);
    return size;
}
