// Extracts one archive with our front ends, or writes the benchmark's source tree.
//   extract_bench generate <folder> [MiB] [mixed|large]
//                                            mixed: many small files, a few large ones, some
//                                            links; large: the few large files alone
//   extract_bench 7z|zip <archive> <folder> extract; exit status 0 only on success; prints
//                                            "reads <calls> <bytes>", what the process read
//   extract_bench header <archive> <folders> write a hostile 7z header of that many folders of
//                                            the most streams allowed, time the header reader

#include "softwareupdate/extract/lzma_decode.h"
#include "softwareupdate/extract/minizip_unzip.h"
#include "softwareupdate/extract/seven_zip_header.h"

#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

namespace {

class quiet_delegate : public vantel::archive::ExtractDelegate
{
public:
    void progress(double) override {}
    bool isCancelled() override { return false; }
    void error(const std::string &message) override
    {
        std::fprintf(stderr, "extract_bench: %s\n", message.c_str());
    }
};

// Text that compresses like source code and documents: words from a small vocabulary.
std::string text_of(std::mt19937_64 &random, std::size_t size)
{
    static const char *const words[] = {"update", "archive", "folder", "sound", "video", "quill",
                                        "convert", "bitrate", "channel", "sample", "frame", "=",
                                        "{", "}", "return", "0x7f", "std::string", "\n"};
    std::string text;
    text.reserve(size + 16);
    while (text.size() < size) {
        text += words[random() % (sizeof words / sizeof *words)];
        text += ' ';
    }
    text.resize(size);
    return text;
}

// Machine code and pictures barely compress: mostly random bytes with some runs.
std::string binary_of(std::mt19937_64 &random, std::size_t size)
{
    std::string data(size, '\0');
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const auto value = (i / 4096) % 4 == 0 ? 0 : random();
        std::memcpy(&data[i], &value, 8);
    }
    return data;
}

void write_file(const std::filesystem::path &path, const std::string &data)
{
    std::filesystem::create_directories(path.parent_path());
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(data.data(), 1, data.size(), file) != data.size()) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fclose(file);
}

int generate(const std::filesystem::path &root, std::size_t mebibytes, bool large_only)
{
    std::mt19937_64 random(26);
    const std::size_t total = mebibytes << 20;
    // Half in four large files, half in small files of 0.5 to 16 KiB in nested folders; all
    // in the large files for `large_only`.
    for (int i = 0; i < 4; ++i) {
        const std::size_t size = large_only ? total / 4 : total / 8;
        write_file(root / "lib" / ("large" + std::to_string(i) + ".so"),
                   i % 2 ? text_of(random, size) : binary_of(random, size));
    }
    if (large_only)
        return 0;
    std::size_t written = 0;
    for (int i = 0; written < total / 2; ++i) {
        const std::size_t size = 512 + random() % (16 << 10);
        const auto folder = root / "share" / std::to_string(i % 40) / std::to_string(i % 7);
        write_file(folder / ("file" + std::to_string(i) + ".txt"),
                   i % 5 ? text_of(random, size) : binary_of(random, size));
        written += size;
    }
    // Libraries come with their version links, which a 7z stores among the data.
    for (int i = 0; i < 4; ++i) {
        const auto name = "large" + std::to_string(i) + ".so";
        std::filesystem::create_symlink(name, root / "lib" / (name + ".1"));
        const auto folder = root / "share" / std::to_string(i * 9);
        std::filesystem::create_symlink("../0/0/file0.txt", folder / ("link" + std::to_string(i)));
    }
    return 0;
}

std::string little_endian(std::uint64_t value, int size)
{
    std::string bytes;
    for (int i = 0; i < size; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

std::uint32_t crc_of(const std::string &bytes)
{
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef *>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Folders of one coder with 64 streams, all but one bound, and no file list: the reader must
// walk the whole header before it can refuse it. Prints the reading time in milliseconds.
int time_hostile_header(const std::string &archive, unsigned folders)
{
    constexpr int kStreams = 64;
    std::string folder = std::string("\x01\x11\x00", 3) + char(kStreams) + char(kStreams);
    for (int i = 0; i + 1 < kStreams; ++i)
        folder += std::string(2, char(i));
    std::string header = "\x01\x04\x07\x0B";
    header += folders < 0x80 ? std::string(1, char(folders))
                             : std::string(1, char(0xC0 | (folders >> 16))) +
                                   little_endian(folders & 0xFFFF, 2);
    header += '\0';
    for (unsigned i = 0; i < folders; ++i)
        header += folder;
    header += '\x0C' + std::string(std::size_t{folders} * kStreams, '\0') + std::string(3, '\0');
    const std::string start = little_endian(0, 8) + little_endian(header.size(), 8) +
                              little_endian(crc_of(header), 4);
    write_file(archive, std::string("7z\xBC\xAF\x27\x1C\x00\x04", 8) +
                            little_endian(crc_of(start), 4) + start + header);

    const auto begin = std::chrono::steady_clock::now();
    const auto result = vantel::archive::read_seven_zip_census(archive);
    const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin);
    std::printf("%.1f\n", elapsed.count());
    return result.outcome == vantel::archive::census_result::status::damaged ? 0 : 1;
}

// The read calls and bytes of this process so far, from the kernel's own count.
void print_reads()
{
    std::FILE *io = std::fopen("/proc/self/io", "r");
    if (!io)
        return;
    unsigned long long bytes = 0;
    unsigned long long calls = 0;
    char line[128];
    while (std::fgets(line, sizeof line, io)) {
        std::sscanf(line, "rchar: %llu", &bytes);
        std::sscanf(line, "syscr: %llu", &calls);
    }
    std::fclose(io);
    std::printf("reads %llu %llu\n", calls, bytes);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::string(argv[1]) == "generate")
        return generate(argv[2], argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 200,
                        argc > 4 && std::string(argv[4]) == "large");
    if (argc == 4 && std::string(argv[1]) == "header")
        return time_hostile_header(argv[2], std::strtoul(argv[3], nullptr, 10));
    if (argc != 4) {
        std::fprintf(stderr, "usage: extract_bench generate <folder> [MiB] [mixed|large]\n"
                             "       extract_bench 7z|zip <archive> <folder>\n"
                             "       extract_bench header <archive> <folders>\n");
        return 2;
    }
    quiet_delegate delegate;
    const std::string kind = argv[1];
    const int result = kind == "7z" ? vantel::lzmacxx::decode(delegate, argv[2], argv[3])
                                    : vantel::minizipcxx::unzip(delegate, argv[2], argv[3]);
    if (result != 0)
        std::fprintf(stderr, "extract_bench: result %d\n", result);
    print_reads();
    return result == 0 ? 0 : 1;
}
