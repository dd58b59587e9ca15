// Reads arbitrary bytes as a 7z archive's header, the census the 7z front end takes before
// anything is extracted. Any outcome is fine for broken input; crashes, leaks, sanitizer
// reports, libFuzzer's time and memory limits are not. Mutated inputs keep their header
// checksums right (seven_zip_crc.h).
#include "softwareupdate/extract/seven_zip_header.h"

#include "seven_zip_crc.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

// The file each input is written to; removed when the fuzzer exits.
struct input_file
{
    input_file()
        : path((std::filesystem::temp_directory_path() / "header-fuzz-XXXXXX").string())
    {
        const int fd = ::mkstemp(path.data());
        if (fd < 0)
            std::abort();
        ::close(fd);
    }
    ~input_file() { std::remove(path.c_str()); }

    std::string path;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const input_file input;
    const std::string &path = input.path;
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file || (size > 0 && std::fwrite(data, 1, size, file) != size))
        std::abort();
    std::fclose(file);
    int questions = 0;
    const auto result = vantel::archive::read_seven_zip_census(path,
                                                               [&] { return ++questions < 0; });
    if (result.outcome == vantel::archive::census_result::status::cancelled)
        std::abort(); // never asked to stop
    return 0;
}
