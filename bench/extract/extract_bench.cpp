// Extracts one archive with our front ends, or writes the benchmark's source tree.
//   extract_bench generate <folder> [MiB]   many small files, a few large ones, some links
//   extract_bench 7z|zip <archive> <folder> extract; exit status 0 only on success

#include "softwareupdate/lzma_decode.h"
#include "softwareupdate/minizip_unzip.h"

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

int generate(const std::filesystem::path &root, std::size_t mebibytes)
{
    std::mt19937_64 random(26);
    const std::size_t total = mebibytes << 20;
    // Half in four large files, half in small files of 0.5 to 16 KiB in nested folders.
    for (int i = 0; i < 4; ++i) {
        const std::size_t size = total / 8;
        write_file(root / "lib" / ("large" + std::to_string(i) + ".so"),
                   i % 2 ? text_of(random, size) : binary_of(random, size));
    }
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

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::string(argv[1]) == "generate")
        return generate(argv[2], argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 200);
    if (argc != 4) {
        std::fprintf(stderr, "usage: extract_bench generate <folder> [MiB]\n"
                             "       extract_bench 7z|zip <archive> <folder>\n");
        return 2;
    }
    quiet_delegate delegate;
    const std::string kind = argv[1];
    const int result = kind == "7z" ? vantel::lzmacxx::decode(delegate, argv[2], argv[3])
                                    : vantel::minizipcxx::unzip(delegate, argv[2], argv[3]);
    if (result != 0)
        std::fprintf(stderr, "extract_bench: result %d\n", result);
    return result == 0 ? 0 : 1;
}
