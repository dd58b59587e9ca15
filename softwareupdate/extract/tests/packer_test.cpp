#include "softwareupdate/extract/lzma_decode.h"
#include "softwareupdate/extract/minizip_unzip.h"

#include "archive_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

// Updates as vendors pack them: archives the packers make at test time of a payload of
// programs, a library, text, noise, an empty file, a deep and an empty folder and a link,
// each extracted and compared with the payload byte for byte; or, for a chain of coders the
// decoder cannot unpack, refused before anything is made.
namespace {

using namespace archive_test;

// Debian's python3-py7zr lives in the system's interpreter.
constexpr const char *kSystemPython = "/usr/bin/python3";

fs::path system_file(const fs::path &path)
{
    return fs::canonical(path);
}

void copy_mode(const fs::path &from, const fs::path &to, unsigned mode)
{
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to);
    ::chmod(to.c_str(), mode);
}

// About 1 MB, made once for the whole suite.
class payload
{
public:
    payload()
    {
        const fs::path &root = path();
        copy_mode(system_file("/usr/bin/ls"), root / "bin/ls", 0755);
        copy_mode(system_file("/usr/bin/cp"), root / "bin/cp", 0750);
        copy_mode(system_file("/lib/x86_64-linux-gnu/libz.so.1"), root / "lib/libz.so.1", 0644);
        std::string text;
        for (int line = 0; text.size() < 300000; ++line)
            text += "line " + std::to_string(line) + " of the release notes, "
                + std::to_string(line * 7919 % 1000) + "\n";
        write_text(root / "doc/notes.txt", text, 0600);
        std::mt19937 random(88);
        std::string noise(200000, '\0');
        for (char &c : noise)
            c = static_cast<char>(random());
        write_text(root / "data/noise.bin", noise);
        write_text(root / "data/empty", "");
        write_text(root / "a/b/c/d/e/f/g/deep.txt", "deep\n");
        fs::create_directories(root / "empty_dir");
        fs::create_symlink("bin/ls", root / "link");
    }

    [[nodiscard]] const fs::path &path() const { return dir_.path(); }

private:
    scratch_dir dir_;
};

const payload &shared_payload()
{
    static const payload made;
    return made;
}

// What the comparison may expect of a packer.
struct keeps
{
    bool links = true; // stores a link as a link, not its target's data
    bool modes = true; // stores permission bits
};

// A file's size and checksum: enough to tell any change, short enough to show.
std::string data_of(const fs::path &path)
{
    const std::string data = read_text(path);
    char text[64];
    std::snprintf(text, sizeof text, "of %zu bytes, CRC %08X", data.size(), crc32_of(data));
    return text;
}

// Every path below `root` with what it is: a folder, a link and its target, or a file with
// its permission bits and data.
std::map<std::string, std::string> describe_tree(const fs::path &root, const keeps &kept)
{
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        // Not fs::relative, which follows links.
        const fs::path &path = it->path();
        const std::string name = path.lexically_relative(root).string();
        struct stat info
        {
        };
        ::lstat(path.c_str(), &info);
        // A packer that does not keep links stores what they point at.
        if (S_ISLNK(info.st_mode) && !kept.links)
            ::stat(path.c_str(), &info);
        if (S_ISLNK(info.st_mode)) {
            tree[name] = "link to " + fs::read_symlink(path).string();
        } else if (S_ISDIR(info.st_mode)) {
            tree[name] = "folder";
        } else {
            const unsigned mode = kept.modes ? (info.st_mode & 0777) : 0;
            tree[name] = "file " + std::to_string(mode) + " " + data_of(path);
        }
    }
    return tree;
}

using maker = std::function<void(const fs::path &archive, const fs::path &source)>;

maker sevenzz(std::vector<std::string> options, const std::string &program = "7zz")
{
    return [options, program](const fs::path &archive, const fs::path &source) {
        std::vector<std::string> argv = {program, "a", "-bd", "-snl"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), {archive.string(), "."});
        run_tool(argv, source);
    };
}

// 7-Zip packing the noise and the notes read from its input: no size known, so the
// dictionary or model is the preset's largest.
maker sevenzz_from_input(std::vector<std::string> options)
{
    return [options](const fs::path &archive, const fs::path &source) {
        const fs::path input = archive.parent_path() / "input";
        write_text(input,
                   read_text(source / "data/noise.bin") + read_text(source / "doc/notes.txt"));
        // Through a pipe: from a file, 7-Zip would see the size.
        std::vector<std::string> argv = {"sh", "-c",  "cat \"$0\" | \"$@\"", input.string(), "7zz",
                                         "a",  "-bd", "-sistream.bin"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(archive.string());
        run_tool(argv, source);
    };
}

maker bsdtar_7z(const std::string &options)
{
    return [options](const fs::path &archive, const fs::path &source) {
        run_tool({"bsdtar", "--format=7zip", "--options", options, "-cf", archive.string(), "."},
                 source);
    };
}

// py7zr with its default chain, or the given filters (a Python list of dicts), and any more
// arguments of SevenZipFile (a password).
maker py7zr(const std::string &filters = "None", const std::string &more = "")
{
    return [filters, more](const fs::path &archive, const fs::path &source) {
        run_tool({kSystemPython, "-c",
                  "import os, sys, py7zr\n"
                  "with py7zr.SevenZipFile(sys.argv[1], 'w', filters="
                      + filters + more
                      + ") as a:\n"
                        "    for n in sorted(os.listdir('.')):\n"
                        "        a.writeall(n, n)\n",
                  archive.string()},
                 source);
    };
}

maker zip_tool(std::vector<std::string> options)
{
    return [options](const fs::path &archive, const fs::path &source) {
        std::vector<std::string> argv = {"zip", "-q", "-r", "-y"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), {archive.string(), "."});
        run_tool(argv, source);
    };
}

// 7-Zip's volumes of the payload, the first of them at the archive's path.
maker sevenzz_volumes(const std::string &size)
{
    return [size](const fs::path &archive, const fs::path &source) {
        const fs::path whole = archive.parent_path() / "volumes.7z";
        run_tool({"7zz", "a", "-bd", "-v" + size, whole.string(), "."}, source);
        fs::rename(whole.string() + ".001", archive);
    };
}

// An update that is mostly one run of zeros: beside the payload, 96 MiB of them.
maker sevenzz_with_zeros()
{
    return [](const fs::path &archive, const fs::path &source) {
        const fs::path zeros = archive.parent_path() / "zeros.bin";
        write_text(zeros, "");
        fs::resize_file(zeros, std::uintmax_t{96} << 20);
        run_tool({"7zz", "a", "-bd", archive.string(), ".", zeros.string()}, source);
    };
}

// Python's zipfile; it stores what a link points at.
maker python_zip(const std::string &method)
{
    return [method](const fs::path &archive, const fs::path &source) {
        run_tool({kSystemPython, "-c",
                  "import os, sys, zipfile\n"
                  "with zipfile.ZipFile(sys.argv[1], 'w', zipfile."
                      + method
                      + ") as z:\n"
                        "    for d, ds, fs in os.walk('.'):\n"
                        "        ds.sort()\n"
                        "        for n in [d] + [os.path.join(d, f) for f in sorted(fs)]:\n"
                        "            if n != '.':\n"
                        "                z.write(n)\n",
                  archive.string()},
                 source);
    };
}

struct packer_case
{
    std::string name;
    format kind;
    maker make;
    keeps kept;
    std::string refusal; // empty: extracts; else a part of the one report
    // Only this entry of the payload is in the archive, under this name, when not empty.
    std::string single_entry = {};
};

void PrintTo(const packer_case &c, std::ostream *os)
{
    *os << c.name;
}

// A refusal up front: one error naming what was refused, and not even the output folder made.
void expect_refused_before_writing(int result, const recording_delegate &delegate,
                                   const std::string &refusal, const fs::path &out)
{
    EXPECT_EQ(result, 2);
    ASSERT_EQ(delegate.errors().size(), 1u);
    EXPECT_NE(delegate.errors().front().find(refusal), std::string::npos)
        << delegate.errors().front();
    EXPECT_FALSE(fs::exists(out));
}

class PackerTest : public ::testing::TestWithParam<packer_case>
{
};

TEST_P(PackerTest, ExtractsByteForByteOrRefusesBeforeWriting)
{
    const packer_case &c = GetParam();
    const fs::path source = shared_payload().path();
    scratch_dir work;
    const fs::path archive = work.path()
        / ("update" + std::string(c.kind == format::zip ? ".zip" : ".7z"));
    c.make(archive, source);

    recording_delegate delegate;
    const fs::path out = work.path() / "out";
    const int result = c.kind == format::seven_zip
        ? vantel::lzmacxx::decode(delegate, archive, out)
        : vantel::minizipcxx::unzip(delegate, archive, out);
    if (!c.refusal.empty()) {
        EXPECT_EQ(result, 2);
        ASSERT_EQ(delegate.errors().size(), 1u);
        EXPECT_NE(delegate.errors().front().find(c.refusal), std::string::npos)
            << delegate.errors().front();
        EXPECT_TRUE(!fs::exists(out) || list_tree(out).empty());
        return;
    }
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(delegate.errors().empty()) << delegate.errors().front();
    if (!c.single_entry.empty()) {
        const std::string input = read_text(source / "data/noise.bin")
            + read_text(source / "doc/notes.txt");
        EXPECT_EQ(list_tree(out), std::vector<std::string>{c.single_entry});
        EXPECT_TRUE(read_text(out / c.single_entry) == input);
        return;
    }
    EXPECT_EQ(describe_tree(out, c.kept), describe_tree(source, c.kept));
}

const keeps kAll;
const keeps kNoLinks{false, true};

std::vector<packer_case> packer_cases()
{
    const auto seven = format::seven_zip;
    std::vector<packer_case> cases;
    // 7-Zip's presets: x86 programs get BCJ, and BCJ2 at -mx=9.
    for (const std::string level : {"0", "1", "3", "5", "7", "9"}) {
        cases.push_back({"7zz_mx" + level, seven, sevenzz({"-mx=" + level}), kAll, ""});
        cases.push_back({"7zz_mx" + level + "_not_solid", seven,
                         sevenzz({"-mx=" + level, "-ms=off"}), kAll, ""});
    }
    // Each method with the filter 7-Zip picks for programs.
    for (const std::string method : {"LZMA", "LZMA2", "BZip2", "Deflate", "Copy"}) {
        cases.push_back({"7zz_" + method, seven, sevenzz({"-m0=" + method}), kAll, ""});
        cases.push_back(
            {"7zz_" + method + "_mx9", seven, sevenzz({"-m0=" + method, "-mx=9"}), kAll, ""});
    }
    cases.push_back({"7zz_PPMd_without_filter", seven, sevenzz({"-m0=PPMd", "-mf=off"}), kAll, ""});
    cases.push_back({"7zz_PPMd_mx9_bcj2", seven, sevenzz({"-m0=PPMd", "-mx=9"}), kAll,
                     "BCJ2 + PPMd + LZMA + LZMA with PPMd on BCJ2's main stream"});
    cases.push_back({"7zz_bcj2_lzma2", seven, sevenzz({"-mf=BCJ2", "-m0=LZMA2"}), kAll, ""});
    cases.push_back({"7zz_bcj2_bzip2_not_solid", seven,
                     sevenzz({"-mf=BCJ2", "-m0=BZip2", "-ms=off"}), kAll, ""});
    cases.push_back({"7zz_arm_lzma2", seven, sevenzz({"-mf=ARM", "-m0=LZMA2"}), kAll, ""});
    cases.push_back({"7zz_delta_lzma", seven, sevenzz({"-mf=Delta:4", "-m0=LZMA"}), kAll, ""});
    // The largest dictionaries and model 7-Zip writes: no size known beforehand.
    for (const std::string level : {"6", "7", "9"}) {
        cases.push_back({"7zz_from_input_mx" + level, seven, sevenzz_from_input({"-mx=" + level}),
                         kAll, "", "stream.bin"});
    }
    cases.push_back({"7zz_from_input_lzma_mx9", seven, sevenzz_from_input({"-m0=LZMA", "-mx=9"}),
                     kAll, "", "stream.bin"});
    cases.push_back({"7zz_from_input_ppmd_mx9", seven, sevenzz_from_input({"-m0=PPMd", "-mx=9"}),
                     kAll, "", "stream.bin"});
    // Chains the decoder cannot unpack: refused by name, before anything is made.
    cases.push_back({"7zz_PPMd_after_bcj", seven, sevenzz({"-m0=PPMd"}), kAll, "BCJ + PPMd"});
    cases.push_back(
        {"7zz_delta_ppmd", seven, sevenzz({"-mf=Delta:4", "-m0=PPMd"}), kAll, "Delta + PPMd"});
    cases.push_back({"7zz_arm64", seven, sevenzz({"-mf=ARM64"}), kAll, "ARM64 + LZMA2"});
    cases.push_back({"7zz_riscv", seven, sevenzz({"-mf=RISCV"}), kAll, "RISCV + LZMA2"});
    cases.push_back(
        {"7zz_armt_lzma", seven, sevenzz({"-mf=ARMT", "-m0=LZMA"}), kAll, "ARMT + LZMA"});
    cases.push_back({"7zz_deflate64", seven, sevenzz({"-m0=Deflate64"}), kAll, "Deflate64"});
    cases.push_back(
        {"7zz_bzip2_arm", seven, sevenzz({"-mf=ARM", "-m0=BZip2"}), kAll, "ARM + BZip2"});
    // The census reads a chain whole: its first two coders would pass.
    cases.push_back({"7zz_bcj_delta_lzma2", seven,
                     sevenzz({"-m0=BCJ", "-m1=Delta:4", "-m2=LZMA2"}), kAll,
                     "data packed by BCJ + Delta + LZMA2, which the decoder cannot unpack"});
    // Refused by what the packers call them.
    cases.push_back({"7zz_encrypted", seven, sevenzz({"-psecret"}), kAll,
                     "can't read archive: encrypted data ("});
    cases.push_back({"7zz_encrypted_header", seven, sevenzz({"-psecret", "-mhe=on"}), kAll,
                     "can't read archive: encrypted header (7zAES)"});
    cases.push_back({"p7zip_encrypted_header", seven, sevenzz({"-psecret", "-mhe=on"}, "7z"),
                     kAll, "can't read archive: encrypted header (7zAES)"});
    cases.push_back({"7zz_lzma_lc5", seven, sevenzz({"-m0=LZMA:lc=5"}), kAll,
                     "LZMA with lc+lp above 4 (lc=5, lp=0)"});
    cases.push_back({"7zz_lzma_lc3_lp2", seven, sevenzz({"-m0=LZMA:lc=3:lp=2"}), kAll,
                     "LZMA with lc+lp above 4 (lc=3, lp=2)"});
    cases.push_back({"7zz_first_of_volumes", seven, sevenzz_volumes("300k"), kAll,
                     "a volume of a multi-volume archive"});
    cases.push_back({"7zz_mostly_zeros", seven, sevenzz_with_zeros(), kAll,
                     "more than 100 times its size: beyond the compression ratio limit"});
    // p7zip's command.
    cases.push_back({"p7zip_default", seven, sevenzz({}, "7z"), kAll, ""});
    cases.push_back({"p7zip_mx9", seven, sevenzz({"-mx=9"}, "7z"), kAll, ""});
    // libarchive's own writer, each compression.
    for (const std::string compression : {"copy", "deflate", "bzip2", "lzma1", "lzma2", "ppmd"}) {
        cases.push_back({"bsdtar_" + compression, seven,
                         bsdtar_7z("7zip:compression=" + compression), kAll, ""});
    }
    cases.push_back({"bsdtar_ppmd_level1", seven,
                     bsdtar_7z("7zip:compression=ppmd,7zip:compression-level=1"), kAll, ""});
    cases.push_back({"bsdtar_ppmd_level9", seven,
                     bsdtar_7z("7zip:compression=ppmd,7zip:compression-level=9"), kAll, ""});
    // py7zr: permission bits without a file type.
    cases.push_back({"py7zr_default", seven, py7zr(), kAll, ""});
    for (const auto &[name, filters] : std::vector<std::pair<std::string, std::string>>{
             {"lzma2", "[{'id': py7zr.FILTER_LZMA2}]"},
             {"lzma", "[{'id': py7zr.FILTER_LZMA}]"},
             {"bzip2", "[{'id': py7zr.FILTER_BZIP2}]"},
             {"deflate", "[{'id': py7zr.FILTER_DEFLATE}]"},
             {"copy", "[{'id': py7zr.FILTER_COPY}]"},
             {"bcj_lzma2", "[{'id': py7zr.FILTER_X86}, {'id': py7zr.FILTER_LZMA2}]"},
             {"delta_lzma2", "[{'id': py7zr.FILTER_DELTA}, {'id': py7zr.FILTER_LZMA2}]"}}) {
        cases.push_back({"py7zr_" + name, seven, py7zr(filters), kAll, ""});
    }
    cases.push_back({"py7zr_encrypted", seven, py7zr("None", ", password='secret'"), kAll,
                     "can't read archive: encrypted data ("});
    cases.push_back({"py7zr_encrypted_header", seven,
                     py7zr("None", ", password='secret', header_encryption=True"), kAll,
                     "can't read archive: encrypted header (7zAES)"});
    cases.push_back({"py7zr_zstd", seven, py7zr("[{'id': py7zr.FILTER_ZSTD}]"), kAll,
                     "data packed by ZSTD, which the decoder cannot unpack"});
    // ZIP: every packer's default extracts; methods minizip does not decode are refused.
    cases.push_back({"zip_default", format::zip, zip_tool({"-6"}), kAll, ""});
    cases.push_back({"zip_stored", format::zip, zip_tool({"-0"}), kAll, ""});
    cases.push_back({"zip_best", format::zip, zip_tool({"-9"}), kAll, ""});
    cases.push_back(
        {"python_zipfile_deflated", format::zip, python_zip("ZIP_DEFLATED"), kNoLinks, ""});
    cases.push_back({"python_zipfile_stored", format::zip, python_zip("ZIP_STORED"), kNoLinks, ""});
    cases.push_back({"python_zipfile_bzip2", format::zip, python_zip("ZIP_BZIP2"), kNoLinks,
                     "compression method 12 is not supported"});
    cases.push_back({"python_zipfile_lzma", format::zip, python_zip("ZIP_LZMA"), kNoLinks,
                     "compression method 14 is not supported"});
    cases.push_back({"zip_zipcrypto", format::zip, zip_tool({"-P", "secret"}), kAll,
                     "encrypted (ZipCrypto), which is not supported"});
    cases.push_back({"7zz_zip_aes", format::zip,
                     sevenzz({"-tzip", "-psecret", "-mem=AES256"}), kAll,
                     "encrypted (AES), which is not supported"});
    cases.push_back({"7zz_zip_zipcrypto", format::zip,
                     sevenzz({"-tzip", "-psecret", "-mem=ZipCrypto"}), kAll,
                     "encrypted (ZipCrypto), which is not supported"});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Extract, PackerTest, ::testing::ValuesIn(packer_cases()),
                         [](const auto &info) { return info.param.name; });

// Permissions as packers extracting for an account that is not root set them: the stored
// mode, or 0666 for a file and 0777 for a folder without one, less the process's umask.
struct mode_case
{
    std::string name;
    format kind;
    maker make;
    mode_t umask;
    unsigned program; // was 0777
    unsigned text;    // was 0666
    unsigned folder;
};

void PrintTo(const mode_case &c, std::ostream *os)
{
    *os << c.name;
}

class PackerModeTest : public ::testing::TestWithParam<mode_case>
{
};

TEST_P(PackerModeTest, NothingIsMoreOpenThanTheUmask)
{
    const mode_case &c = GetParam();
    scratch_dir work;
    const fs::path source = work.path() / "src";
    write_text(source / "run.sh", "#!/bin/sh\n", 0777);
    write_text(source / "doc/readme.txt", "read me\n", 0666);
    fs::create_directories(source / "empty");
    ::chmod((source / "doc").c_str(), 0777);
    ::chmod((source / "empty").c_str(), 0777);
    const fs::path archive = work.path() / (c.kind == format::zip ? "update.zip" : "update.7z");
    c.make(archive, source);

    const umask_scope mask(c.umask);
    recording_delegate delegate;
    const fs::path out = work.path() / "out";
    const int result = c.kind == format::seven_zip
        ? vantel::lzmacxx::decode(delegate, archive, out)
        : vantel::minizipcxx::unzip(delegate, archive, out);
    ASSERT_EQ(result, 0) << delegate.errors().front();
    const auto mode_of = [&out](const std::string &name) {
        return static_cast<unsigned>(fs::status(out / name).permissions());
    };
    EXPECT_EQ(mode_of("run.sh"), c.program);
    EXPECT_EQ(mode_of("doc/readme.txt"), c.text);
    EXPECT_EQ(mode_of("doc"), c.folder);
    EXPECT_EQ(mode_of("empty"), c.folder);
    EXPECT_EQ(mode_of("."), c.folder);
}

INSTANTIATE_TEST_SUITE_P(
    Extract, PackerModeTest,
    ::testing::Values(
        mode_case{"7zz_umask_022", format::seven_zip, sevenzz({}), 022, 0755, 0644, 0755},
        mode_case{"7zz_umask_077", format::seven_zip, sevenzz({}), 077, 0700, 0600, 0700},
        // As 7-Zip on Windows: no Unix mode at all.
        mode_case{"7zz_without_modes_umask_022", format::seven_zip, sevenzz({"-mtr=off"}), 022,
                  0644, 0644, 0755},
        mode_case{"7zz_without_modes_umask_077", format::seven_zip, sevenzz({"-mtr=off"}), 077,
                  0600, 0600, 0700},
        mode_case{"zip_umask_022", format::zip, zip_tool({}), 022, 0755, 0644, 0755},
        mode_case{"zip_umask_077", format::zip, zip_tool({}), 077, 0700, 0600, 0700},
        mode_case{"msdos_zip_umask_022", format::zip, pack_msdos_zip, 022, 0644, 0644, 0755},
        mode_case{"msdos_zip_umask_077", format::zip, pack_msdos_zip, 077, 0600, 0600, 0700}),
    [](const auto &info) { return info.param.name; });

// A branch filter works on units of 4 bytes (IA-64 16, x86 and Delta 1): whatever chain the
// census passes extracts whether the folder's data end on the unit or not, and the others are
// refused by name before anything is made.
struct filter_case
{
    std::string name;
    std::vector<std::string> options;
    std::string refusal; // empty: extracts
};

void PrintTo(const filter_case &c, std::ostream *os)
{
    *os << c.name;
}

class PackerFilterUnitTest : public ::testing::TestWithParam<filter_case>
{
};

TEST_P(PackerFilterUnitTest, ExtractsOnAndOffTheUnitOrIsRefusedUpFront)
{
    const filter_case &c = GetParam();
    scratch_dir work;
    std::mt19937 random(96);
    std::string program(4097, '\0');
    for (char &byte : program)
        byte = static_cast<char>(random());
    for (const std::size_t size : {1000, 1001, 1002, 1003, 1008, 4096, 4097}) {
        SCOPED_TRACE(size);
        const std::string data = program.substr(0, size);
        const fs::path source = work.path() / ("src" + std::to_string(size));
        write_text(source / "program", data);
        const fs::path archive = work.path() / ("a" + std::to_string(size) + ".7z");
        sevenzz(c.options)(archive, source);

        recording_delegate delegate;
        const fs::path out = work.path() / ("out" + std::to_string(size));
        const int result = vantel::lzmacxx::decode(delegate, archive, out);
        if (c.refusal.empty()) {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(delegate.errors().empty()) << delegate.errors().front();
            EXPECT_TRUE(read_text(out / "program") == data);
        } else {
            expect_refused_before_writing(result, delegate, c.refusal, out);
        }
    }
}

std::vector<filter_case> filter_cases()
{
    std::vector<filter_case> cases;
    for (const std::string coder : {"Copy", "LZMA", "LZMA2", "BZip2", "Deflate"})
        cases.push_back({"BCJ_" + coder, {"-mf=BCJ", "-m0=" + coder}, ""});
    for (const std::string filter : {"ARM", "ARMT", "PPC", "IA64", "SPARC"}) {
        cases.push_back({filter + "_LZMA2", {"-mf=" + filter, "-m0=LZMA2"}, ""});
        cases.push_back({filter + "_LZMA", {"-mf=" + filter, "-m0=LZMA"},
                         "data packed by " + filter + " + LZMA, which the decoder cannot unpack"});
    }
    for (const std::string coder : {"LZMA", "LZMA2"})
        cases.push_back({"Delta_" + coder, {"-mf=Delta:4", "-m0=" + coder}, ""});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Extract, PackerFilterUnitTest, ::testing::ValuesIn(filter_cases()),
                         [](const auto &info) { return info.param.name; });

// BCJ2 splits a program into its main stream, calls, jumps and a range coder's stream, which
// the packers bind to coders as asked (-mb): whatever BCJ2 folder the census passes extracts
// byte for byte, and the others are refused by name before anything is made.
struct bcj2_case
{
    std::string name;
    std::vector<std::string> options;
    std::string refusal = {}; // empty: extracts
    std::string program = "7zz"; // or p7zip's 7z
};

void PrintTo(const bcj2_case &c, std::ostream *os)
{
    *os << c.name;
}

// A program, so that there are calls and jumps, and noise beside it in the same folder.
class bcj2_payload
{
public:
    bcj2_payload()
    {
        copy_mode(system_file("/usr/bin/ls"), path() / "bin/ls", 0755);
        std::mt19937 random(100);
        std::string noise(60000, '\0');
        for (char &c : noise)
            c = static_cast<char>(random());
        write_text(path() / "data/noise.bin", noise);
    }

    [[nodiscard]] const fs::path &path() const { return dir_.path(); }

private:
    scratch_dir dir_;
};

class PackerBcj2Test : public ::testing::TestWithParam<bcj2_case>
{
};

TEST_P(PackerBcj2Test, ExtractsByteForByteOrIsRefusedUpFront)
{
    static const bcj2_payload payload;
    const bcj2_case &c = GetParam();
    scratch_dir work;
    const fs::path archive = work.path() / "update.7z";
    sevenzz(c.options, c.program)(archive, payload.path());

    recording_delegate delegate;
    const fs::path out = work.path() / "out";
    const int result = vantel::lzmacxx::decode(delegate, archive, out);
    if (c.refusal.empty()) {
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(delegate.errors().empty()) << delegate.errors().front();
        EXPECT_EQ(describe_tree(out, kAll), describe_tree(payload.path(), kAll));
    } else {
        expect_refused_before_writing(result, delegate, c.refusal, out);
    }
}

// A binding of BCJ2's streams to `coders` LZMA coders, by 7-Zip's switches.
struct bcj2_binding
{
    std::string name;
    std::vector<std::string> switches;
    int coders;
};

std::vector<bcj2_case> bcj2_cases()
{
    std::vector<bcj2_case> cases;
    const std::vector<std::pair<std::string, std::string>> packers = {{"7zz", "7zz"},
                                                                      {"p7zip", "7z"}};
    // 7-Zip's own recipes: BCJ2 at -mx=9 and wherever -mf=BCJ2 asks.
    for (const auto &[packer, program] : packers) {
        cases.push_back({packer + "_mx9", {"-mx=9"}, "", program});
        for (const std::string level : {"1", "3", "5", "7", "9"}) {
            cases.push_back(
                {packer + "_bcj2_mx" + level, {"-mf=BCJ2", "-mx=" + level}, "", program});
        }
        cases.push_back({packer + "_documented_recipe",
                         {"-m0=BCJ2", "-m1=LZMA:d25", "-m2=LZMA:d19", "-m3=LZMA:d19", "-mb0:1",
                          "-mb0s1:2", "-mb0s2:3"},
                         "",
                         program});
    }
    for (const std::string coder : {"LZMA", "LZMA2", "BZip2", "Deflate", "Copy"}) {
        cases.push_back({"7zz_bcj2_" + coder, {"-mf=BCJ2", "-m0=" + coder}, ""});
        // Calls, jumps and the range coder's stream stored.
        cases.push_back({"7zz_main_alone_" + coder, {"-m0=BCJ2", "-m1=" + coder, "-mb0:1"}, ""});
    }
    for (const std::string coder : {"LZMA2", "BZip2", "Deflate", "Copy"}) {
        cases.push_back({"7zz_calls_and_jumps_" + coder,
                         {"-m0=BCJ2", "-m1=LZMA", "-m2=" + coder, "-m3=" + coder, "-mb0:1",
                          "-mb0s1:2", "-mb0s2:3"},
                         ""});
    }
    // Every other binding is refused, named as the switches name it.
    const std::vector<bcj2_binding> bindings = {
        {"calls_and_jumps_swapped", {"-mb0:1", "-mb0s1:3", "-mb0s2:2"}, 3},
        {"main_through_second", {"-mb0:2", "-mb0s1:1", "-mb0s2:3"}, 3},
        {"main_through_second_calls_through_third", {"-mb0:2", "-mb0s1:3", "-mb0s2:1"}, 3},
        {"main_through_third", {"-mb0:3", "-mb0s1:1", "-mb0s2:2"}, 3},
        {"main_through_third_calls_through_second", {"-mb0:3", "-mb0s1:2", "-mb0s2:1"}, 3},
        {"main_and_calls", {"-mb0:1", "-mb0s1:2"}, 2},
        {"main_and_jumps", {"-mb0:1", "-mb0s2:2"}, 2},
        {"calls_and_jumps_alone", {"-mb0s1:1", "-mb0s2:2"}, 2},
        {"main_and_range_coder", {"-mb0:1", "-mb0s3:2"}, 2},
        {"calls_alone", {"-mb0s1:1"}, 1},
        {"jumps_alone", {"-mb0s2:1"}, 1},
        {"range_coder_alone", {"-mb0s3:1"}, 1},
    };
    for (const auto &[packer, program] : packers) {
        for (const bcj2_binding &binding : bindings) {
            std::vector<std::string> options = {"-m0=BCJ2"};
            std::string refusal = "data packed by BCJ2";
            for (int coder = 1; coder <= binding.coders; ++coder) {
                options.push_back("-m" + std::to_string(coder) + "=LZMA");
                refusal += " + LZMA";
            }
            refusal += " with BCJ2 bound";
            for (const std::string &one : binding.switches) {
                options.push_back(one);
                refusal += " " + one;
            }
            cases.push_back({packer + "_" + binding.name, options,
                             refusal + ", which the decoder cannot unpack", program});
        }
    }
    cases.push_back(
        {"7zz_nothing_bound", {"-m0=BCJ2"}, "data packed by BCJ2 with none of its streams bound"});
    cases.push_back({"7zz_range_coder_bound_too",
                     {"-m0=BCJ2", "-m1=LZMA", "-m2=LZMA", "-m3=LZMA", "-m4=LZMA", "-mb0:1",
                      "-mb0s1:2", "-mb0s2:3", "-mb0s3:4"},
                     "data packed by BCJ2 + LZMA + LZMA + LZMA + LZMA with BCJ2 bound -mb0:1 "
                     "-mb0s1:2 -mb0s2:3 -mb0s3:4, which the decoder"});
    cases.push_back({"p7zip_range_coder_bound_too_main_through_fourth",
                     {"-m0=BCJ2", "-m1=LZMA", "-m2=LZMA", "-m3=LZMA", "-m4=LZMA", "-mb0:4",
                      "-mb0s1:2", "-mb0s2:3", "-mb0s3:1"},
                     "data packed by BCJ2 + LZMA + LZMA + LZMA + LZMA with BCJ2 bound -mb0:4 "
                     "-mb0s1:2 -mb0s2:3 -mb0s3:1, which the decoder",
                     "7z"});
    // PPMd packs none of BCJ2's streams.
    for (const auto &[packer, program] : packers) {
        cases.push_back({packer + "_bcj2_PPMd",
                         {"-mf=BCJ2", "-m0=PPMd"},
                         "BCJ2 + PPMd + LZMA + LZMA with PPMd on BCJ2's main stream",
                         program});
        cases.push_back({packer + "_main_alone_PPMd",
                         {"-m0=BCJ2", "-m1=PPMd", "-mb0:1"},
                         "data packed by BCJ2 + PPMd with PPMd on BCJ2's main stream",
                         program});
        cases.push_back(
            {packer + "_ppmd_calls",
             {"-m0=BCJ2", "-m1=LZMA2", "-m2=PPMd", "-m3=LZMA", "-mb0:1", "-mb0s1:2", "-mb0s2:3"},
             "BCJ2 + LZMA2 + PPMd + LZMA with PPMd on BCJ2's call stream",
             program});
        cases.push_back(
            {packer + "_ppmd_jumps",
             {"-m0=BCJ2", "-m1=LZMA2", "-m2=LZMA", "-m3=PPMd", "-mb0:1", "-mb0s1:2", "-mb0s2:3"},
             "BCJ2 + LZMA2 + LZMA + PPMd with PPMd on BCJ2's jump stream",
             program});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Extract, PackerBcj2Test, ::testing::ValuesIn(bcj2_cases()),
                         [](const auto &info) { return info.param.name; });

// libarchive's PPMd decoder reads ahead near the end of a folder: data whose packed end falls
// at any point of a read extract all the same.
TEST(PackerPpmdTest, EveryEndOfTheDataExtracts)
{
    scratch_dir work;
    std::mt19937 random(11);
    std::string noise(200000, '\0');
    for (char &c : noise)
        c = static_cast<char>(random());
    const std::string text(1000, 't');
    for (std::size_t size = 150000; size <= 200000; size += 2000) {
        SCOPED_TRACE(size);
        const fs::path source = work.path() / ("src" + std::to_string(size));
        write_text(source / "text.txt", text);
        write_text(source / "noise.bin", noise.substr(0, size));
        const fs::path archive = work.path() / ("ppmd" + std::to_string(size) + ".7z");
        run_tool({"7zz", "a", "-bd", "-m0=PPMd", "-mx=5", archive.string(), "."}, source);

        recording_delegate delegate;
        const fs::path out = work.path() / ("out" + std::to_string(size));
        EXPECT_EQ(vantel::lzmacxx::decode(delegate, archive, out), 0);
        EXPECT_TRUE(delegate.errors().empty()) << delegate.errors().front();
        EXPECT_TRUE(read_text(out / "noise.bin") == noise.substr(0, size));
        EXPECT_EQ(read_text(out / "text.txt"), text);
    }
}

// Data whose packed end once sent libarchive's PPMd decoder on past the folder's end and to the
// end of the file through our reads, each extracted by bsdtar: the first bytes of noise or of
// a program.
struct ppmd_end_case
{
    std::string name;
    std::string program; // empty: noise
    std::size_t size;
    std::vector<std::string> options;
};

void PrintTo(const ppmd_end_case &c, std::ostream *os)
{
    *os << c.name;
}

class PackerPpmdEndTest : public ::testing::TestWithParam<ppmd_end_case>
{
};

TEST_P(PackerPpmdEndTest, ExtractsByteForByte)
{
    const ppmd_end_case &c = GetParam();
    std::string data;
    if (c.program.empty()) {
        std::mt19937 random(7);
        data.resize(c.size);
        for (char &byte : data)
            byte = static_cast<char>(random());
    } else {
        data = read_text(system_file(c.program)).substr(0, c.size);
        ASSERT_EQ(data.size(), c.size);
    }
    scratch_dir work;
    write_text(work.path() / "src/data.bin", data);
    const fs::path archive = work.path() / "update.7z";
    sevenzz(c.options)(archive, work.path() / "src");

    recording_delegate delegate;
    const fs::path out = work.path() / "out";
    EXPECT_EQ(vantel::lzmacxx::decode(delegate, archive, out), 0);
    EXPECT_TRUE(delegate.errors().empty()) << delegate.errors().front();
    EXPECT_EQ(list_tree(out), std::vector<std::string>{"data.bin"});
    EXPECT_TRUE(read_text(out / "data.bin") == data);
}

const std::vector<std::string> kPpmd = {"-m0=PPMd", "-mf=off"};
const std::vector<std::string> kPpmdMx9 = {"-m0=PPMd", "-mx=9", "-mf=off"};

INSTANTIATE_TEST_SUITE_P(
    Extract, PackerPpmdEndTest,
    ::testing::Values(ppmd_end_case{"noise_290000", "", 290000, kPpmd},
                      ppmd_end_case{"noise_313000", "", 313000, kPpmd},
                      ppmd_end_case{"mx9_bash_290000", "/usr/bin/bash", 290000, kPpmdMx9},
                      ppmd_end_case{"mx9_bash_313000", "/usr/bin/bash", 313000, kPpmdMx9},
                      ppmd_end_case{"mx9_tar_382000", "/usr/bin/tar", 382000, kPpmdMx9}),
    [](const auto &info) { return info.param.name; });

} // namespace
