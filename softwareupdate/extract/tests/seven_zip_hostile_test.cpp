#include "softwareupdate/extract/lzma_decode.h"

#include "archive_test_support.h"

#include <gtest/gtest.h>

#include <lzma.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <random>
#include <utility>

#include <dlfcn.h>

// Hostile 7z archives through the 7z front end. Every allocation of the process is seen
// here: a header of a few kilobytes must never size memory from the counts it claims, nor
// let libarchive size it from what the entries declare.
namespace {

std::atomic<std::size_t> largest_request{0};

void record_request(std::size_t size)
{
    std::size_t seen = largest_request.load();
    while (size > seen && !largest_request.compare_exchange_weak(seen, size)) { }
}

} // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SONVEX_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SONVEX_SANITIZER_ALLOCATOR 1
#endif
#endif

#ifdef SONVEX_SANITIZER_ALLOCATOR
// A sanitizer's runtime owns operator new (clang links it in statically, so a replacement
// would clash); its allocator's hook sees every request instead. GCC ships no header for the
// hook, though its runtimes export it.
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#else
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void *, std::size_t),
    void (*free_hook)(const volatile void *));
#endif

namespace {

const int allocation_hooks_installed = __sanitizer_install_malloc_and_free_hooks(
    [](const volatile void *, std::size_t size) { record_request(size); },
    [](const volatile void *) {});

} // namespace
#else
namespace {

// Far beyond any honest need of these archives; refused so that a regression fails the
// test instead of filling the machine.
constexpr std::size_t kRefusedRequest = std::size_t{1} << 30;

} // namespace

// glibc's allocator under its own names: the replacements below hand every request on to it,
// so that its free releases what they return.
extern "C" void *__libc_malloc(std::size_t size);
extern "C" void *__libc_calloc(std::size_t count, std::size_t size);
extern "C" void *__libc_realloc(void *memory, std::size_t size);

// The libraries' requests come here too (libarchive's link targets, liblzma's dictionaries):
// a program's malloc stands in for the C library's in every library it loads.
extern "C" void *malloc(std::size_t size)
{
    record_request(size);
    if (size > kRefusedRequest) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}

extern "C" void *calloc(std::size_t count, std::size_t size)
{
    const std::size_t total = count != 0 && size > SIZE_MAX / count ? SIZE_MAX : count * size;
    record_request(total);
    if (total > kRefusedRequest) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_calloc(count, size);
}

extern "C" void *realloc(void *memory, std::size_t size)
{
    record_request(size);
    if (size > kRefusedRequest) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc(memory, size);
}
#endif

// What liblzma decodes for libarchive: this program's lzma_code stands in for the library's in
// every library it loads, and hands each call on to it.
namespace {

std::atomic<std::uint64_t> lzma_output{0};

} // namespace

extern "C" lzma_ret lzma_code(lzma_stream *stream, lzma_action action)
{
    using code_function = lzma_ret (*)(lzma_stream *, lzma_action);
    static const auto library_code = reinterpret_cast<code_function>(::dlsym(RTLD_NEXT, "lzma_code"));
    const std::size_t room = stream->avail_out;
    const lzma_ret result = library_code(stream, action);
    lzma_output += room - stream->avail_out;
    return result;
}

namespace {

using namespace archive_test;

std::string number(std::uint64_t value)
{
    return seven_zip_number(value);
}

std::string repeat(const std::string &bytes, std::size_t times)
{
    std::string all;
    all.reserve(bytes.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        all += bytes;
    return all;
}

// Raw LZMA (or LZMA2) of `data`, with a 1 MiB dictionary.
std::string lzma_packed(const std::string &data, lzma_vli filter = LZMA_FILTER_LZMA1)
{
    lzma_options_lzma options{};
    lzma_lzma_preset(&options, 6);
    options.dict_size = 1 << 20;
    const lzma_filter filters[] = {{filter, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK)
        throw std::runtime_error("lzma_raw_encoder failed");
    std::string packed(data.size() + 4096, '\0');
    stream.next_in = reinterpret_cast<const std::uint8_t *>(data.data());
    stream.avail_in = data.size();
    stream.next_out = reinterpret_cast<std::uint8_t *>(packed.data());
    stream.avail_out = packed.size();
    const lzma_ret result = lzma_code(&stream, LZMA_FINISH);
    packed.resize(stream.total_out);
    lzma_end(&stream);
    if (result != LZMA_STREAM_END)
        throw std::runtime_error("lzma_code failed");
    return packed;
}

// Raw LZMA of `size` zero bytes, with a 1 MiB dictionary, made a piece at a time: about
// 7,000 bytes of data for each byte packed.
std::string lzma_zeros(std::uint64_t size)
{
    lzma_options_lzma options{};
    lzma_lzma_preset(&options, 1);
    options.dict_size = 1 << 20;
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK)
        throw std::runtime_error("lzma_raw_encoder failed");
    const std::string zeros(1 << 20, '\0');
    std::string packed;
    char out[1 << 16];
    lzma_ret result = LZMA_OK;
    for (std::uint64_t left = size; result == LZMA_OK;) {
        if (stream.avail_in == 0 && left > 0) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
            stream.next_in = reinterpret_cast<const std::uint8_t *>(zeros.data());
            stream.avail_in = n;
            left -= n;
        }
        stream.next_out = reinterpret_cast<std::uint8_t *>(out);
        stream.avail_out = sizeof out;
        result = lzma_code(&stream, left == 0 && stream.avail_in == 0 ? LZMA_FINISH : LZMA_RUN);
        packed.append(out, sizeof out - stream.avail_out);
    }
    lzma_end(&stream);
    if (result != LZMA_STREAM_END)
        throw std::runtime_error("lzma_code failed");
    return packed;
}

// A 7z archive of the packed streams `data` whose header is `inner` packed with LZMA, as
// 7-Zip stores headers, claiming a dictionary of `dictionary` bytes; `tail` follows the
// header in its packed stream.
std::string with_packed_header(const std::string &inner, std::uint32_t dictionary = 1 << 20,
                               const std::string &data = {}, const std::string &tail = {})
{
    const std::string packed = lzma_packed(inner + tail);
    const std::string outer = "\x17" // encoded header
                              "\x06"
        + number(data.size()) + number(1) + "\x09" + number(packed.size()) + '\0' + "\x07\x0B"
        + number(1) + '\0' + number(1) + "\x23\x03\x01\x01" + number(5) + "\x5D"
        + little_endian(dictionary, 4) + "\x0C" + number(inner.size()) + '\0' + '\0';
    return seven_zip_archive(outer, data + packed);
}

// The packed streams and the plain header of a 7-Zip archive of one small file.
std::pair<std::string, std::string> plain_archive_parts(const fs::path &work)
{
    write_text(work / "src/a.txt", "some text to pack");
    run_tool({"7zz", "a", "-bd", "-mhc=off", (work / "a.7z").string(), "a.txt"}, work / "src");
    const std::string bytes = read_text(work / "a.7z");
    std::uint64_t offset = 0;
    for (int i = 7; i >= 0; --i)
        offset = (offset << 8) | static_cast<unsigned char>(bytes[12 + i]);
    return {bytes.substr(32, offset), bytes.substr(32 + offset)};
}

// A folder of one coder that claims `streams` inputs and outputs, all but one bound.
std::string folder_of_streams(std::uint64_t streams)
{
    std::string folder = number(1) + "\x11" + '\0' + number(streams) + number(streams);
    for (std::uint64_t i = 0; i + 1 < streams; ++i)
        folder += number(i) + number(i);
    return folder;
}

// A folder's coder as the header writes it: LZMA or LZMA2 declaring `dictionary` bytes, PPMd
// a model of `memory` bytes.
std::string lzma_coder(std::uint32_t dictionary)
{
    return "\x23\x03\x01\x01" + number(5) + "\x5D" + little_endian(dictionary, 4);
}

std::string lzma2_coder(std::uint8_t dictionary_property)
{
    return "\x21\x21" + number(1) + std::string(1, static_cast<char>(dictionary_property));
}

std::string ppmd_coder(std::uint32_t memory)
{
    return "\x23\x03\x04\x01" + number(5) + "\x06" + little_endian(memory, 4);
}

// A file list of entries with data, `attributes` the attributes of each.
std::string entry_list(const std::vector<std::string> &names, std::uint32_t attributes)
{
    std::string utf16;
    std::string all_attributes;
    for (const std::string &name : names) {
        for (const char c : name + '\0')
            utf16 += std::string(1, c) + '\0';
        all_attributes += little_endian(attributes, 4);
    }
    return "\x05" + number(names.size()) + "\x11" + number(1 + utf16.size()) + '\0' + utf16
        + "\x15" + number(2 + all_attributes.size()) + "\x01" + '\0' + all_attributes + '\0';
}

std::string one_entry_list(const std::string &name, std::uint32_t attributes)
{
    return entry_list({name}, attributes);
}

constexpr std::uint32_t kRegularFile = 0x81A48020; // mode 0100644, 7-Zip's Unix flag, archive
// The calls a BCJ2 folder of 100 bytes may hold beside 16 bytes of jumps and 8 of range coder:
// its side streams then come to 1/8 and 1 KiB more than its data.
constexpr std::uint64_t kBcj2CallsAtTheBound = 100 + 100 / 8 + 1024 - 16 - 8;
constexpr std::uint32_t kLink = 0xA1FF8020; // mode 0120777

// A plain header of one folder of one coder, whose `packed_size` bytes unpack to the `size`
// bytes of the entry `name`; its one stream said in so many words, as libarchive needs.
std::string one_folder_header(const std::string &coder, std::uint64_t packed_size,
                              std::uint64_t size, const std::string &name, std::uint32_t attributes)
{
    return "\x01\x04" // header, main streams
           "\x06"
        + number(0) + number(1) + "\x09" + number(packed_size) + '\0' + "\x07\x0B" + number(1)
        + '\0' + number(1) + coder + "\x0C" + number(size) + '\0' + "\x08" + '\0' + '\0'
        + one_entry_list(name, attributes) + '\0';
}

// The entry `name` holding `data` packed by LZMA with a 1 MiB dictionary, whose coder declares
// `coder` instead.
std::string declaring(const std::string &coder, const std::string &data,
                      const std::string &name = "data.bin", std::uint32_t attributes = kRegularFile)
{
    const std::string packed = lzma_packed(data);
    return seven_zip_archive(one_folder_header(coder, packed.size(), data.size(), name, attributes),
                             packed);
}

// An x86 program's folder as 7-Zip writes it: BCJ2 fed by three LZMA coders (its calls, its
// jumps, the rest) and a raw stream. The rest is `size` bytes without a call or jump; the
// calls and jumps are the packed streams given, declaring the sizes given.
struct bcj2_folder
{
    std::string calls;
    std::uint64_t call_size;
    std::string jumps;
    std::uint64_t jump_size;
    std::uint64_t size = 100;
};

// An archive of such folders, one entry each: "program", "program2" and on.
std::string bcj2_folders_archive(const std::vector<bcj2_folder> &folders)
{
    std::string packed;
    std::string pack_sizes;
    std::string coders;
    std::string sizes;
    std::vector<std::string> names;
    for (const bcj2_folder &f : folders) {
        const std::string main = lzma_packed(std::string(f.size, 'm'));
        const std::string raw(8, '\0');
        packed += main + raw + f.jumps + f.calls;
        pack_sizes += number(main.size()) + number(raw.size()) + number(f.jumps.size())
            + number(f.calls.size());
        coders += number(4) + lzma_coder(1 << 20) + lzma_coder(1 << 20) + lzma_coder(1 << 20)
            + "\x14\x03\x03\x01\x1B" + number(4) + number(1) // BCJ2: four inputs, one output
            + number(5) + number(0) + number(4) + number(1) + number(3) + number(2) // bindings
            + number(2) + number(6) + number(1) + number(0); // packed streams
        sizes += number(f.call_size) + number(f.jump_size) + number(f.size) + number(f.size);
        names.push_back(names.empty() ? "program" : "program" + std::to_string(names.size() + 1));
    }
    const std::string header = "\x01\x04" // header, main streams
                               "\x06"
        + number(0) + number(4 * folders.size()) + "\x09" + pack_sizes + '\0' + "\x07\x0B"
        + number(folders.size()) + '\0' + coders + "\x0C" + sizes + '\0' + "\x08" + '\0' + '\0'
        + entry_list(names, kRegularFile) + '\0';
    return seven_zip_archive(header, packed);
}

std::string bcj2_folder_archive(const std::string &calls, std::uint64_t call_size,
                                const std::string &jumps, std::uint64_t jump_size)
{
    return bcj2_folders_archive({{calls, call_size, jumps, jump_size}});
}

// The calls declaring `call_size` bytes over 16.
std::string bcj2_archive(std::uint64_t call_size)
{
    return bcj2_folder_archive(lzma_packed(std::string(16, 'c')), call_size,
                               lzma_packed(std::string(16, 'j')), 16);
}

// A 7z archive whose header is "packed" by the Copy coder: stored as it stands.
std::string with_stored_header(const std::string &inner, const std::string &data)
{
    const std::string outer = "\x17" // encoded header
                              "\x06"
        + number(data.size()) + number(1) + "\x09" + number(inner.size()) + '\0' + "\x07\x0B"
        + number(1) + '\0' + number(1) + "\x01" + '\0' + "\x0C" + number(inner.size()) + '\0'
        + '\0';
    return seven_zip_archive(outer, data + inner);
}

struct hostile_case
{
    std::string name;
    std::function<std::string(const fs::path &work)> make;
    int expected = 2;
    std::string reason; // a part of the one report, when it matters
};

void PrintTo(const hostile_case &c, std::ostream *os)
{
    *os << c.name;
}

class SevenZipHostileTest : public ::testing::TestWithParam<hostile_case>
{
};

TEST_P(SevenZipHostileTest, RefusedWithOneReportWithoutSizingFromClaims)
{
    scratch_dir work;
    const fs::path archive = work.path() / "hostile.7z";
    write_text(archive, GetParam().make(work.path()));

#ifdef SONVEX_SANITIZER_ALLOCATOR
    ASSERT_NE(allocation_hooks_installed, 0);
#endif
    recording_delegate delegate;
    largest_request = 0;
    const int result = vantel::lzmacxx::decode(delegate, archive, work.path() / "out");
    const std::size_t largest = largest_request;
    EXPECT_EQ(result, GetParam().expected);
    ASSERT_EQ(delegate.errors().size(), 1u);
    EXPECT_FALSE(delegate.errors().front().empty());
    EXPECT_NE(delegate.errors().front().find(GetParam().reason), std::string::npos)
        << delegate.errors().front();
    EXPECT_TRUE(delegate.progress_reports().empty());
    EXPECT_FALSE(fs::exists(work.path() / "out"));
    // What the real bytes need: a few megabytes at most for these archives; what they
    // declare starts at 32 MiB.
    EXPECT_LE(largest, std::size_t{8} << 20);
}

std::vector<hostile_case> hostile_cases()
{
    return {
        // Folders of thousands of streams, and no file list: once read in time growing
        // with the square of the streams, then taken for an archive without entries.
        {"folders_of_many_streams",
         [](const fs::path &) {
             constexpr std::uint64_t kStreams = 4000;
             const std::string header = "\x01\x04" // header, main streams
                                        "\x06"
                 + number(0) + number(1) + "\x09" + number(0) + '\0' + "\x07\x0B" + number(2) + '\0'
                 + folder_of_streams(kStreams) + folder_of_streams(kStreams) + "\x0C"
                 + repeat(number(0), 2 * kStreams) + '\0' + '\0' + '\0';
             return seven_zip_archive(header);
         },
         2, "count beyond the header"},
        // 32768 folders of 65536 entries each claim digests: a 2^31-bit table, once made
        // before the bytes behind it were looked at.
        {"digests_of_streams_times_folders",
         [](const fs::path &) {
             constexpr std::uint64_t kFolders = 32768;
             const std::string inner = "\x01\x04"
                                       "\x07\x0B"
                 + number(kFolders) + '\0' + repeat(std::string("\x01\x01\x00", 3), kFolders)
                 + "\x0C" + repeat(number(1), kFolders) + '\0' + "\x08\x0D"
                 + repeat(number(65536), kFolders) + "\x0A" + '\0' + '\0' + '\0';
             return with_packed_header(inner);
         },
         2, "more streams than the entry limit"},
        // A million folders claimed in a 41-byte archive: once a table of them all, zeroed.
        {"million_folders_claimed",
         [](const fs::path &) {
             return seven_zip_archive(std::string("\x01\x04\x07\x0B", 4) + number(1 << 20)
                                      + std::string(4, '\0'));
         },
         2, "count beyond the header"},
        // A 7-Zip archive whose packed header claims a 4 GiB dictionary.
        {"packed_header_claiming_4_gib_dictionary",
         [](const fs::path &work) {
             const auto [data, header] = plain_archive_parts(work);
             return with_packed_header(header, 0xFFFFFFFF, data);
         },
         2, "packed header needs too much memory"},
        // A link whose target is 32 MiB of one letter in 5 KB: libarchive reads a link's
        // target whole while it reads the entry's header, before anyone can look at it.
        {"link_target_of_32_mib",
         [](const fs::path &work) {
             archive_maker(format::seven_zip, work / "made.7z")
                 .link("l", std::string(std::size_t{32} << 20, 'a'))
                 .close();
             return read_text(work / "made.7z");
         },
         5, "refused link 'l': target too long"},
        // One byte past what a link may hold: refused as too long before it is read, not
        // when the link cannot be made.
        {"link_target_of_4097_bytes",
         [](const fs::path &) {
             return declaring(lzma_coder(1 << 20), std::string(4097, 'a'), "l", kLink);
         },
         5, "refused link 'l': target too long"},
        // The same link behind a header that the census cannot read but libarchive can: no
        // reader of ours, and libarchive would read the target whole.
        {"link_behind_a_stored_header",
         [](const fs::path &) {
             const std::string target(std::size_t{32} << 20, 'a');
             const std::string packed = lzma_packed(target);
             return with_stored_header(
                 one_folder_header(lzma_coder(1 << 20), packed.size(), target.size(), "l", kLink),
                 packed);
         },
         2, "of an unknown kind"},
        // Data packed with a 1 MiB dictionary whose coder declares 4 GiB - 1, which libarchive
        // allocates, and fills as far as the data go.
        {"lzma_coder_declaring_4_gib_dictionary",
         [](const fs::path &) { return declaring(lzma_coder(0xFFFFFFFF), std::string(4096, 'z')); },
         2, "too much memory"},
        {"lzma2_coder_declaring_4_gib_dictionary",
         [](const fs::path &) { return declaring(lzma2_coder(40), std::string(4096, 'z')); }, 2,
         "too much memory"},
        // libarchive allocates the model PPMd declares before the first byte.
        {"ppmd_coder_declaring_4_gib_model",
         [](const fs::path &) { return declaring(ppmd_coder(0xFFFFFFDB), std::string(4096, 'z')); },
         2, "too much memory"},
        // BCJ2's side streams are allocated as declared and read whole before anything else.
        {"bcj2_calls_declaring_900_mib",
         [](const fs::path &) { return bcj2_archive(std::uint64_t{900} << 20); }, 2,
         "too much memory"},
        // Just past what 7-Zip's strongest presets declare (256 MiB and the decoder's state),
        // for each coder that declares its memory.
        {"lzma_coder_declaring_just_over_the_bound",
         [](const fs::path &) {
             return declaring(lzma_coder(std::uint32_t{257} << 20), std::string(4096, 'z'));
         },
         2, "archive needs too much memory to decode: 258 MiB, at most 257 MiB"},
        {"lzma2_coder_declaring_384_mib",
         [](const fs::path &) { return declaring(lzma2_coder(33), std::string(4096, 'z')); }, 2,
         "archive needs too much memory to decode: 385 MiB, at most 257 MiB"},
        {"ppmd_coder_declaring_just_over_the_bound",
         [](const fs::path &) {
             return declaring(ppmd_coder((std::uint32_t{257} << 20) + 1), std::string(4096, 'z'));
         },
         2, "archive needs too much memory to decode: 258 MiB, at most 257 MiB"},
        // Side streams one byte larger than any packer makes of 100 bytes of program.
        {"bcj2_side_streams_just_over_their_data",
         [](const fs::path &) {
             return bcj2_folder_archive(lzma_packed(std::string(kBcj2CallsAtTheBound + 1, 'c')),
                                        kBcj2CallsAtTheBound + 1,
                                        lzma_packed(std::string(16, 'j')), 16);
         },
         2, "side streams of 1137 bytes for 100 bytes of data"},
        // The same folder after a larger one whose side streams are larger and fit its data:
        // each folder is held to its own data, not only the one with the largest.
        {"bcj2_second_folder_side_streams_over_its_data",
         [](const fs::path &) {
             const std::uint64_t large_calls = 20000;
             return bcj2_folders_archive(
                 {{lzma_packed(std::string(large_calls, 'c')), large_calls,
                   lzma_packed(std::string(16, 'j')), 16, 100000},
                  {lzma_packed(std::string(kBcj2CallsAtTheBound + 1, 'c')),
                   kBcj2CallsAtTheBound + 1, lzma_packed(std::string(16, 'j')), 16}});
         },
         2, "side streams of 1137 bytes for 100 bytes of data"},
        // The jumps declare 40 MiB and run on through 64 MiB of zeros in a few kilobytes, for
        // 100 bytes of program: libarchive reads side streams whole, in one call.
        {"bcj2_jumps_running_on_for_100_bytes",
         [](const fs::path &) {
             return bcj2_folder_archive(lzma_packed(std::string(16, 'c')), 16,
                                        lzma_zeros(std::uint64_t{64} << 20),
                                        std::uint64_t{40} << 20);
         },
         2, "packed data far larger than the data they declare"},
        // A packed header whose stream goes on for 64 MiB of zeros: libarchive decodes a packed
        // stream to its end, whatever the header's size says.
        {"packed_header_running_on_past_its_data",
         [](const fs::path &work) {
             const auto [data, header] = plain_archive_parts(work);
             return with_packed_header(header, 1 << 20, data, std::string(std::size_t{64} << 20, '\0'));
         },
         2, "packed header runs on past its data"},
        // Streams, but nothing that names an entry.
        {"header_without_file_list",
         [](const fs::path &) {
             return seven_zip_archive(std::string("\x01\x04\x06", 3) + number(0) + number(1)
                                      + "\x09" + number(0) + '\0' + "\x07\x0B" + number(1) + '\0'
                                      + number(1) + "\x01" + '\0' + "\x0C" + number(0) + '\0' + '\0'
                                      + '\0');
         },
         2, "header without a file list"},
    };
}

// The archive above with an honest dictionary: only the claim made it hostile.
TEST(SevenZipPackedHeaderTest, ArchiveWithAnHonestDictionaryExtracts)
{
    scratch_dir work;
    const auto [data, header] = plain_archive_parts(work.path());
    const fs::path archive = work.path() / "honest.7z";
    write_text(archive, with_packed_header(header, 1 << 16, data));

    recording_delegate delegate;
    EXPECT_EQ(vantel::lzmacxx::decode(delegate, archive, work.path() / "out"), 0);
    EXPECT_TRUE(delegate.errors().empty());
    EXPECT_EQ(read_text(work.path() / "out/a.txt"), "some text to pack");
}

INSTANTIATE_TEST_SUITE_P(Extract, SevenZipHostileTest, ::testing::ValuesIn(hostile_cases()),
                         [](const auto &info) { return info.param.name; });

// Data that run on past their folder's declared size ---------------------------------------

constexpr std::uint64_t kDeclared = (1 << 20) + 1;
constexpr std::uint64_t kDecodedPastTheEnd = std::uint64_t{256} << 20;

// An archive of `declared` zero bytes whose one folder's packed stream goes on: libarchive
// decodes a folder to the end of its packed stream, handing out nothing meanwhile, whatever
// size the folder declares.
std::string running_on(std::uint64_t declared, std::uint64_t decoded)
{
    const std::string packed = lzma_zeros(decoded);
    std::string header = one_folder_header(lzma_coder(1 << 20), packed.size(), declared,
                                           "data.bin", kRegularFile);
    return seven_zip_archive(header, packed);
}

struct run_on_case
{
    std::string name;
    std::vector<std::string> options; // 7zz's packing options
};

void PrintTo(const run_on_case &c, std::ostream *os)
{
    *os << c.name;
}

// 7zz packs `data` with `options` into `archive`, whose header then says that the entry, and
// its folder, hold its first `declared` bytes alone.
void pack_declaring(const fs::path &work, const std::vector<std::string> &options,
                    const std::string &data, std::uint64_t declared, const fs::path &archive)
{
    write_text(work / "src/data.bin", data);
    std::vector<std::string> argv = {"7zz", "a", "-bd", "-mhc=off"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {archive.string(), "data.bin"});
    run_tool(argv, work / "src");

    std::string bytes = read_text(archive);
    std::uint64_t offset = 0;
    for (int i = 7; i >= 0; --i)
        offset = (offset << 8) | static_cast<unsigned char>(bytes[12 + i]);
    const auto replace_all = [&](const std::string &from, const std::string &to) {
        ASSERT_EQ(from.size(), to.size());
        int replaced = 0;
        for (auto at = bytes.find(from, 32 + offset); at != std::string::npos;
             at = bytes.find(from, at + to.size())) {
            bytes.replace(at, to.size(), to);
            ++replaced;
        }
        ASSERT_GT(replaced, 0) << "nothing to replace in the header";
    };
    // Written as wide as the real size, so that nothing else in the header moves.
    const std::string size_before = number(data.size());
    const int width = static_cast<int>(size_before.size());
    ASSERT_GT(width, 1);
    ASSERT_LT(declared, std::uint64_t{1} << (7 * width));
    const auto first = static_cast<char>(((0xFF00 >> (width - 1)) & 0xFF)
                                         | (declared >> (8 * (width - 1))));
    replace_all(size_before, std::string(1, first) + little_endian(declared, width - 1));
    replace_all(little_endian(crc32_of(data), 4),
                little_endian(crc32_of(data.substr(0, declared)), 4));
    reseal_seven_zip(bytes);
    write_text(archive, bytes);
}

class SevenZipRunOnTest : public ::testing::TestWithParam<run_on_case>
{
};

// 7zz packs 1 MiB + 1 zero bytes and 256 KiB of noise after them; the header then says the
// entry, and its folder, hold the zeros alone. Each coder decodes on into the noise, far past
// what the rest of the declared data could need: refused, where it extracted fine. (BZip2
// is stopped by libarchive itself: a block's data come out with no more packed data read.)
TEST_P(SevenZipRunOnTest, DecodingPastTheDeclaredSizeFailsTheEntry)
{
    scratch_dir work;
    constexpr std::uint64_t kPacked = kDeclared + (256 << 10);
    std::string data(kPacked, '\0');
    std::mt19937_64 random(11);
    for (std::size_t i = kDeclared; i < data.size(); ++i)
        data[i] = static_cast<char>(random());
    const fs::path archive = work.path() / "a.7z";
    pack_declaring(work.path(), GetParam().options, data, kDeclared, archive);

    recording_delegate delegate;
    const fs::path out = work.path() / "out";
    EXPECT_EQ(vantel::lzmacxx::decode(delegate, archive, out), 2);
    ASSERT_EQ(delegate.errors().size(), 1u);
    EXPECT_EQ(delegate.errors().front(),
              "can't decode 'data.bin': packed data run on past the size the archive declares");
    EXPECT_TRUE(list_tree(out).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Extract, SevenZipRunOnTest,
    ::testing::Values(run_on_case{"lzma", {"-m0=lzma:d=1m"}},
                      run_on_case{"lzma2", {"-m0=lzma2:d=1m"}},
                      run_on_case{"ppmd", {"-m0=ppmd:mem=16m:o=6"}},
                      run_on_case{"deflate", {"-m0=deflate"}},
                      run_on_case{"bcj_then_lzma", {"-mf=BCJ", "-m0=lzma:d=1m"}},
                      run_on_case{"bcj2_then_lzma", {"-mf=BCJ2", "-m0=lzma:d=1m"}}),
    [](const auto &info) { return info.param.name; });

// 1 MiB + 1 bytes declared over a stream of 256 MiB of zeros in 37 KB: libarchive decoded it all,
// in one call that asked nothing, and the entry extracted. Now what the last byte can need is
// read, and a few pieces more: what that unpacks to is all that is decoded past the end.
TEST(SevenZipRunOnDecodeTest, DecodesLittlePastTheDeclaredSize)
{
    scratch_dir work;
    const fs::path archive = work.path() / "a.7z";
    write_text(archive, running_on(kDeclared, kDecodedPastTheEnd));

    recording_delegate delegate;
    lzma_output = 0;
    EXPECT_EQ(vantel::lzmacxx::decode(delegate, archive, work.path() / "out"), 2);
    const std::uint64_t decoded = lzma_output;
    ASSERT_EQ(delegate.errors().size(), 1u);
    EXPECT_NE(delegate.errors().front().find("run on past the size"), std::string::npos)
        << delegate.errors().front();
    EXPECT_LT(decoded, kDecodedPastTheEnd / 2);
}

// Stops once the decode has gone past the declared data, and keeps how much had been decoded.
class stop_past_the_end : public vantel::archive::ExtractDelegate
{
public:
    explicit stop_past_the_end(std::uint64_t declared)
        : declared_(declared)
    {
    }
    void progress(double) override {}
    bool isCancelled() override
    {
        if (!decoded_at_stop_ && lzma_output > declared_ + (2 << 20))
            decoded_at_stop_ = lzma_output.load();
        return decoded_at_stop_.has_value();
    }
    void error(const std::string &message) override { errors_.push_back(message); }

    [[nodiscard]] std::optional<std::uint64_t> decoded_at_stop() const { return decoded_at_stop_; }
    [[nodiscard]] const std::vector<std::string> &errors() const { return errors_; }

private:
    std::uint64_t declared_;
    std::optional<std::uint64_t> decoded_at_stop_;
    std::vector<std::string> errors_;
};

// 48 KiB declared: what it may need in packed bytes holds all of a 256 MiB stream of zeros,
// decoded in one libarchive call. A quit must not wait for it: the cancel is asked while the
// call reads, and the decode stops within a few pieces of packed data of the stop.
TEST(SevenZipRunOnDecodeTest, CancelIsAnsweredWhileOneCallDecodes)
{
    constexpr std::uint64_t kDeclaredTail = 48 << 10;
    scratch_dir work;
    const fs::path archive = work.path() / "a.7z";
    write_text(archive, running_on(kDeclaredTail, kDecodedPastTheEnd));

    stop_past_the_end delegate(kDeclaredTail);
    lzma_output = 0;
    const fs::path out = work.path() / "out";
    EXPECT_EQ(vantel::lzmacxx::decode(delegate, archive, out), 1);
    const std::uint64_t decoded = lzma_output;
    EXPECT_TRUE(delegate.errors().empty());
    ASSERT_TRUE(delegate.decoded_at_stop());
    EXPECT_LT(decoded - *delegate.decoded_at_stop(), std::uint64_t{64} << 20);
    EXPECT_TRUE(list_tree(out).empty());
}

// A folder that declares 1,000 bytes and packs 1 MB more: libarchive decodes a folder to the
// end of its packed streams, BZip2 a block at a time without reading further packed data
// (6 s of CPU for 1 MB of blocks of zeros), BCJ2 its side streams whole. Refused from the header
// before anything is decoded, whatever the coder.
class SevenZipPackedRunOnTest : public ::testing::TestWithParam<run_on_case>
{
};

TEST_P(SevenZipPackedRunOnTest, RefusedFromTheHeader)
{
    constexpr std::uint64_t kSmall = 1000;
    scratch_dir work;
    std::string data(kSmall + 1000000, 'x');
    std::mt19937_64 random(5);
    for (std::size_t i = kSmall; i < data.size(); ++i)
        data[i] = static_cast<char>(random());
    const fs::path archive = work.path() / "a.7z";
    pack_declaring(work.path(), GetParam().options, data, kSmall, archive);

    recording_delegate delegate;
    const fs::path out = work.path() / "out";
    lzma_output = 0;
    EXPECT_EQ(vantel::lzmacxx::decode(delegate, archive, out), 2);
    ASSERT_EQ(delegate.errors().size(), 1u);
    EXPECT_EQ(delegate.errors().front(),
              "can't read archive: packed data far larger than the data they declare");
    EXPECT_EQ(lzma_output, 0u);
    EXPECT_FALSE(fs::exists(out));
}

INSTANTIATE_TEST_SUITE_P(
    Extract, SevenZipPackedRunOnTest,
    ::testing::Values(run_on_case{"lzma", {"-m0=lzma:d=1m"}},
                      run_on_case{"lzma2", {"-m0=lzma2:d=1m"}},
                      run_on_case{"ppmd", {"-m0=ppmd:mem=16m:o=6"}},
                      run_on_case{"bzip2", {"-m0=bzip2"}},
                      run_on_case{"deflate", {"-m0=deflate"}},
                      run_on_case{"bcj2_then_lzma", {"-mf=BCJ2", "-m0=lzma:d=1m"}}),
    [](const auto &info) { return info.param.name; });

// What each coder may declare at most, and BCJ2's side streams at most: archives at the bound
// extract (one step further each is refused, above).
struct bound_case
{
    std::string name;
    std::function<std::string(const fs::path &work)> make;
    std::string entry;
    std::string data;
};

void PrintTo(const bound_case &c, std::ostream *os)
{
    *os << c.name;
}

class SevenZipMemoryBoundTest : public ::testing::TestWithParam<bound_case>
{
};

TEST_P(SevenZipMemoryBoundTest, ArchiveAtTheBoundExtracts)
{
    scratch_dir work;
    const fs::path archive = work.path() / "bound.7z";
    write_text(archive, GetParam().make(work.path()));

    recording_delegate delegate;
    const fs::path out = work.path() / "out";
    EXPECT_EQ(vantel::lzmacxx::decode(delegate, archive, out), 0);
    EXPECT_TRUE(delegate.errors().empty()) << delegate.errors().front();
    EXPECT_EQ(list_tree(out), std::vector<std::string>{GetParam().entry});
    EXPECT_EQ(read_text(out / GetParam().entry), GetParam().data);
}

const std::string kBoundData = repeat("data at the bound ", 200);

// 7zz's PPMd of the bound data, its model declared as `memory` bytes: PPMd decodes the same
// while the model does not fill up.
std::string ppmd_declaring(const fs::path &work, std::uint32_t memory)
{
    write_text(work / "src/data.bin", kBoundData);
    run_tool({"7zz", "a", "-bd", "-mhc=off", "-m0=PPMd:mem=16m:o=6", (work / "p.7z").string(),
              "data.bin"},
             work / "src");
    std::string bytes = read_text(work / "p.7z");
    // The coder's id, its properties' size and order; 7-Zip sizes the model to the data.
    const std::string coder("\x03\x04\x01\x05\x06", 5);
    const auto at = bytes.rfind(coder);
    if (at == std::string::npos)
        throw std::runtime_error("no PPMd coder in the header");
    bytes.replace(at + coder.size(), 4, little_endian(memory, 4));
    reseal_seven_zip(bytes);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Extract, SevenZipMemoryBoundTest,
    ::testing::Values(
        bound_case{"lzma_dictionary_of_256_mib",
                   [](const fs::path &) {
                       return declaring(lzma_coder(std::uint32_t{256} << 20), kBoundData);
                   },
                   "data.bin", kBoundData},
        bound_case{"lzma2_dictionary_of_256_mib",
                   [](const fs::path &) {
                       const std::string packed = lzma_packed(kBoundData, LZMA_FILTER_LZMA2);
                       return seven_zip_archive(one_folder_header(lzma2_coder(32), packed.size(),
                                                                  kBoundData.size(), "data.bin",
                                                                  kRegularFile),
                                                packed);
                   },
                   "data.bin", kBoundData},
        bound_case{"ppmd_model_of_257_mib",
                   [](const fs::path &work) {
                       return ppmd_declaring(work, std::uint32_t{257} << 20);
                   },
                   "data.bin", kBoundData},
        bound_case{"bcj2_side_streams_at_their_data",
                   [](const fs::path &) {
                       return bcj2_folder_archive(
                           lzma_packed(std::string(kBcj2CallsAtTheBound, 'c')),
                           kBcj2CallsAtTheBound, lzma_packed(std::string(16, 'j')), 16);
                   },
                   "program", std::string(100, 'm')}),
    [](const auto &info) { return info.param.name; });

} // namespace
