/*
 * Runs both extractors over archives made by real tools, by libarchive's writer or byte by byte:
 * lzmacxx::decode for 7z and minizipcxx::unzip for ZIP, both through extract(). Each suite checks
 * the return code, the delegate's progress and error reports, and what lands in (or stays out of)
 * the output folder. Suites cover progress, archives holding no file, cancels between entries and
 * inside a large one, and flipped bits in 7z packed data. They also cover unopenable archives and
 * a table of modes, links and hostile entries. The expected codes differ by format, so each case
 * states its own.
 */
#include "softwareupdate/extract/lzma_decode.h"
#include "softwareupdate/extract/minizip_unzip.h"

#include "softwareupdate/extract/extract_limits.h"

#include "archive_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

using namespace archive_test;

// One entry point for both formats lets each parameterized suite run one body over 7z and ZIP. The
// codes it returns are compared as they are, even though they differ: a cancel is 1 for 7z and 5
// for ZIP.
int extract(format kind, vantel::archive::ExtractDelegate &delegate, const fs::path &archive,
            const fs::path &output)
{
    return kind == format::seven_zip ? vantel::lzmacxx::decode(delegate, archive, output)
                                     : vantel::minizipcxx::unzip(delegate, archive, output);
}

std::string suffix(format kind)
{
    return kind == format::seven_zip ? ".7z" : ".zip";
}

// Makes `archive` from the files `names` in `source`, with the given tool.
enum class tool { sevenzz, bsdtar, zip, zip64 };

void pack(tool maker, format kind, const fs::path &archive, const fs::path &source,
          const std::vector<std::string> &names)
{
    std::vector<std::string> argv;
    switch (maker) {
    case tool::sevenzz:
        // -bd turns off 7zz's progress indicator, and -snl stores symbolic links as links rather
        // than as the files they point to.
        argv = {"7zz", "a", "-bd", "-snl", archive.string()};
        break;
    case tool::bsdtar:
        argv = {"bsdtar", kind == format::seven_zip ? "--format=7zip" : "--format=zip", "-cf",
                archive.string()};
        break;
    case tool::zip:
        // -y keeps links as links; -D leaves folder entries out.
        argv = {"zip", "-q", "-y", "-D", archive.string()};
        break;
    case tool::zip64:
        // -fz: sizes and offsets in ZIP64 records, the 32-bit fields saying 0xFFFFFFFF.
        argv = {"zip", "-q", "-fz", archive.string()};
        break;
    }
    argv.insert(argv.end(), names.begin(), names.end());
    // With no names given, bsdtar gets an empty name list from /dev/null. It then writes an
    // archive of nothing instead of having no input at all.
    if (names.empty() && maker == tool::bsdtar)
        argv.insert(argv.end(), {"-T", "/dev/null"});
    run_tool(argv, source);
}

// Progress, emptiness ---------------------------------------------------------------------

struct progress_case
{
    std::string name;
    format kind;
    tool maker;
    std::vector<std::string> files;
    std::vector<double> expected;
};

void PrintTo(const progress_case &c, std::ostream *os)
{
    *os << c.name;
}

class ProgressTest : public ::testing::TestWithParam<progress_case>
{
};

TEST_P(ProgressTest, ReportsEveryEntryAndExtractsTheData)
{
    const progress_case &c = GetParam();
    scratch_dir work;
    for (const auto &file : c.files)
        write_text(work.path() / "src" / file, "data of " + file);
    // The src folder is made even when the case has no files, because run_tool changes into it and
    // exits with 126 if that fails.
    fs::create_directories(work.path() / "src");
    const fs::path archive = work.path() / ("a" + suffix(c.kind));
    pack(c.maker, c.kind, archive, work.path() / "src", c.files);

    recording_delegate delegate;
    const fs::path out = work.path() / "out";
    EXPECT_EQ(extract(c.kind, delegate, archive, out), 0);
    EXPECT_EQ(delegate.progress_reports(), c.expected);
    EXPECT_TRUE(delegate.errors().empty());
    for (const auto &file : c.files)
        EXPECT_EQ(read_text(out / file), "data of " + file) << file;
}

const std::vector<std::string> kFour = {"one.txt", "two.txt", "three.txt", "four.txt"};

// Four files give 25 per entry. 7z reports only after each entry; ZIP also reports 0 before the
// first, so it sends five values.
INSTANTIATE_TEST_SUITE_P(
    Extract, ProgressTest,
    ::testing::Values(
        progress_case{
            "sevenzip_by_7zz", format::seven_zip, tool::sevenzz, kFour, {25, 50, 75, 100}},
        progress_case{
            "sevenzip_by_bsdtar", format::seven_zip, tool::bsdtar, kFour, {25, 50, 75, 100}},
        progress_case{"zip_by_zip", format::zip, tool::zip, kFour, {0, 25, 50, 75, 100}},
        progress_case{"zip_by_bsdtar", format::zip, tool::bsdtar, kFour, {0, 25, 50, 75, 100}},
        progress_case{"zip64_by_zip", format::zip, tool::zip64, kFour, {0, 25, 50, 75, 100}}),
    [](const auto &info) { return info.param.name; });

// Archives that hold no file -----------------------------------------------------------------

struct holding_case
{
    std::string name;
    format kind;
    // Makes the archive from the work folder's src/ folder, which is there and empty.
    std::function<void(const fs::path &archive, const fs::path &work)> make;
    bool refused;
};

void PrintTo(const holding_case &c, std::ostream *os)
{
    *os << c.name;
}

class HoldingTest : public ::testing::TestWithParam<holding_case>
{
};

// An update always brings files: an archive of nothing, or of folders alone, is refused with
// a report before anything is made, instead of a success that leaves the install to fail. An
// empty file is a file.
TEST_P(HoldingTest, ArchiveWithoutFilesIsRefusedBeforeAnythingIsMade)
{
    const holding_case &c = GetParam();
    scratch_dir work;
    fs::create_directories(work.path() / "src");
    const fs::path archive = work.path() / ("a" + suffix(c.kind));
    c.make(archive, work.path());

    recording_delegate delegate;
    const fs::path out = work.path() / "out";
    const int result = extract(c.kind, delegate, archive, out);
    if (c.refused) {
        // A refusal is code 2, with exactly one report, no progress at all and not even the output
        // folder created.
        EXPECT_EQ(result, 2);
        EXPECT_EQ(delegate.errors(), std::vector<std::string>{"archive holds no files"});
        EXPECT_TRUE(delegate.progress_reports().empty());
        EXPECT_FALSE(fs::exists(out));
    } else {
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(delegate.errors().empty());
        EXPECT_FALSE(list_tree(out).empty());
    }
}

// Packs the folders a/b/ and c/ alone, or a folder d/ holding an empty file, with a tool's
// arguments; the archive's path and the names come after them. zip -r: folder entries too.
auto packed_by(std::vector<std::string> argv, bool empty_file)
{
    // argv is captured by value, so the returned maker still holds the arguments after packed_by
    // returns.
    return [argv, empty_file](const fs::path &archive, const fs::path &work) {
        std::vector<std::string> full = argv;
        full.push_back(archive.string());
        if (empty_file) {
            write_text(work / "src/d/empty", "");
            full.push_back("d");
        } else {
            fs::create_directories(work / "src/a/b");
            fs::create_directories(work / "src/c");
            // Only the top folders are named; the tool reaches a/b/ by recursing into a/, which
            // zip does through -r.
            full.insert(full.end(), {"a", "c"});
        }
        run_tool(full, work / "src");
    };
}

const std::vector<std::string> kSevenZz = {"7zz", "a", "-bd"};
const std::vector<std::string> kBsdtarSevenZip = {"bsdtar", "--format=7zip", "-cf"};
const std::vector<std::string> kZip = {"zip", "-q", "-r"};
const std::vector<std::string> kBsdtarZip = {"bsdtar", "--format=zip", "-cf"};

INSTANTIATE_TEST_SUITE_P(
    Extract, HoldingTest,
    ::testing::Values(
        // 22 bytes: an end record and nothing else.
        holding_case{"zip_of_nothing_by_bsdtar", format::zip,
                     [](const fs::path &archive, const fs::path &work) {
                         pack(tool::bsdtar, format::zip, archive, work / "src", {});
                     },
                     true},
        // The start header alone: no header at all.
        holding_case{"sevenzip_of_nothing_by_bsdtar", format::seven_zip,
                     [](const fs::path &archive, const fs::path &work) {
                         pack(tool::bsdtar, format::seven_zip, archive, work / "src", {});
                     },
                     true},
        // A stored stream that no entry of the file list takes.
        holding_case{"sevenzip_list_of_no_files_over_data", format::seven_zip,
                     [](const fs::path &archive, const fs::path &) {
                         // No writer makes a file list that leaves a stream unclaimed, so the
                         // header is built by hand around the data. The data's size enters it
                         // twice through seven_zip_number, and seven_zip_archive supplies both
                         // checksums.
                         const std::string data = "data no entry names";
                         write_text(archive,
                                    seven_zip_archive(std::string("\x01\x04\x06\x00\x01\x09", 6)
                                                          + seven_zip_number(data.size())
                                                          + std::string("\x00\x07\x0B\x01\x00"
                                                                        "\x01\x01\x00\x0C",
                                                                        9)
                                                          + seven_zip_number(data.size())
                                                          + std::string("\x00\x00\x05\x00\x00"
                                                                        "\x00",
                                                                        6),
                                                      data));
                     },
                     true},
        holding_case{"sevenzip_of_folders_by_7zz", format::seven_zip, packed_by(kSevenZz, false),
                     true},
        holding_case{"sevenzip_of_folders_by_bsdtar", format::seven_zip,
                     packed_by(kBsdtarSevenZip, false), true},
        holding_case{"zip_of_folders_by_zip", format::zip, packed_by(kZip, false), true},
        holding_case{"zip_of_folders_by_bsdtar", format::zip, packed_by(kBsdtarZip, false), true},
        holding_case{"sevenzip_of_an_empty_file_by_7zz", format::seven_zip,
                     packed_by(kSevenZz, true), false},
        holding_case{"sevenzip_of_an_empty_file_by_bsdtar", format::seven_zip,
                     packed_by(kBsdtarSevenZip, true), false},
        holding_case{"zip_of_an_empty_file_by_zip", format::zip, packed_by(kZip, true), false},
        holding_case{"zip_of_an_empty_file_by_bsdtar", format::zip, packed_by(kBsdtarZip, true),
                     false}),
    [](const auto &info) { return info.param.name; });

// Cancel ----------------------------------------------------------------------------------

struct cancel_case
{
    std::string name;
    format kind;
    int expected;
    bool store = false; // entries kept as they are, not compressed
};

void PrintTo(const cancel_case &c, std::ostream *os)
{
    *os << c.name;
}

class CancelTest : public ::testing::TestWithParam<cancel_case>
{
};

TEST_P(CancelTest, FinishesTheEntryInHandAndStops)
{
    const cancel_case &c = GetParam();
    scratch_dir work;
    const fs::path archive = work.path() / ("a" + suffix(c.kind));
    // The maker is a temporary, so its destructor closes the writer at the end of this statement.
    // The archive is complete before extraction begins.
    archive_maker(c.kind, archive, c.store)
        .file("one.txt", "1")
        .file("two.txt", "2")
        .file("three.txt", "3");

    // With 1, isCancelled turns true once one progress report exists: the first entry is written
    // and reported, and the stop lands before the second.
    recording_delegate delegate(1);
    const fs::path out = work.path() / "out";
    EXPECT_EQ(extract(c.kind, delegate, archive, out), c.expected);
    EXPECT_EQ(delegate.progress_reports().size(), 1u);
    EXPECT_TRUE(delegate.errors().empty());
    // Only the finished first entry remains; nothing of two.txt or three.txt appears.
    EXPECT_EQ(list_tree(out), std::vector<std::string>{"one.txt"});
}

// The stored ZIP takes the path without inflation, so a cancel is seen to stop both ZIP data
// paths.
INSTANTIATE_TEST_SUITE_P(Extract, CancelTest,
                         ::testing::Values(cancel_case{"sevenzip", format::seven_zip, 1},
                                           cancel_case{"zip", format::zip, 5},
                                           cancel_case{"zip_stored", format::zip, 5, true}),
                         [](const auto &info) { return info.param.name; });

// Stops as soon as the entry at `partial` is on disk but not whole yet, and keeps how much of
// it was there.
class stop_in_entry : public vantel::archive::ExtractDelegate
{
public:
    stop_in_entry(fs::path partial, std::uintmax_t whole)
        : partial_(std::move(partial))
        , whole_(whole)
    {
    }
    void progress(double) override {}
    bool isCancelled() override
    {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(partial_, error);
        // While the entry is missing or empty, or once it has reached its full size, the ask
        // passes. Only a size strictly between 0 and whole_ stops, so the stop falls while the
        // entry is being written.
        if (error || size == 0 || size >= whole_)
            return false;
        // The size seen at the stop is kept so the test can bound how far the write had gone.
        written_at_stop_ = size;
        return true;
    }
    void error(const std::string &message) override { errors_.push_back(message); }

    [[nodiscard]] std::optional<std::uintmax_t> written_at_stop() const { return written_at_stop_; }
    [[nodiscard]] const std::vector<std::string> &errors() const { return errors_; }

private:
    fs::path partial_;
    std::uintmax_t whole_;
    std::optional<std::uintmax_t> written_at_stop_;
    std::vector<std::string> errors_;
};

// A quit must not wait for a large entry to be written out: the stop lands while the entry
// is written, long before its end, and leaves nothing of it, whether inflated or stored. The
// entry is zeros, so a compressed archive stays small; random bytes after it keep the
// archive within the ratio limit.
TEST_P(CancelTest, StopsInsideALargeEntryAndRemovesIt)
{
    const cancel_case &c = GetParam();
    // 256 MiB of zeros packs down to very little, so the entry is large on disk but small in the
    // archive.
    constexpr std::size_t kLarge = std::size_t{256} << 20;
    std::mt19937_64 random(7);
    // The noise is seeded with 7, so every run packs the same bytes; the cast keeps the low byte
    // of each 64-bit value. Being random, these bytes do not compress, so they add about their own
    // size to the packed archive.
    std::string noise(kLarge / vantel::archive::kMaxRatio + (1 << 20), '\0');
    for (char &byte : noise)
        byte = static_cast<char>(random());
    scratch_dir work;
    const fs::path archive = work.path() / ("a" + suffix(c.kind));
    archive_maker(c.kind, archive, c.store).zeros("large.bin", kLarge).file("noise.bin", noise);

    const fs::path out = work.path() / "out";
    stop_in_entry delegate(out / "large.bin", kLarge);
    EXPECT_EQ(extract(c.kind, delegate, archive, out), c.expected);
    EXPECT_TRUE(delegate.errors().empty());
    ASSERT_TRUE(delegate.written_at_stop());
    // kLarge / 16 is 16 MiB: the stop must come within the first sixteenth of the entry, long
    // before its end.
    EXPECT_LE(*delegate.written_at_stop(), kLarge / 16);
    // gtest evaluates the streamed message only on failure, and a failure here means the list is
    // not empty, so front() always has an element.
    EXPECT_TRUE(list_tree(out).empty()) << list_tree(out).front();
}

TEST(ExtractTest, SevenZipCancelledWhileReadingTheHeaderExtractsNothing)
{
    scratch_dir work;
    const fs::path archive = work.path() / "a.7z";
    archive_maker(format::seven_zip, archive).file("one.txt", "1").file("two.txt", "2");

    // With 0, isCancelled is true from the very first ask, because a progress count of 0 already
    // reaches it. The 7z source asks before each piece it reads, so decode stops while still
    // reading the header and returns 1 without creating the output folder.
    recording_delegate delegate(0);
    EXPECT_EQ(vantel::lzmacxx::decode(delegate, archive, work.path() / "out"), 1);
    EXPECT_TRUE(delegate.progress_reports().empty());
    EXPECT_TRUE(delegate.errors().empty());
    EXPECT_FALSE(fs::exists(work.path() / "out"));
}

// Damaged data ----------------------------------------------------------------------------

struct damage_case
{
    std::string name;
    std::vector<std::string> options; // 7zz's packing options
};

void PrintTo(const damage_case &c, std::ostream *os)
{
    *os << c.name;
}

class SevenZipDamageTest : public ::testing::TestWithParam<damage_case>
{
};

// Single bits flipped across the packed data: the extraction either fails with one report
// or gives back exactly what was packed, never damaged files with success.
TEST_P(SevenZipDamageTest, FlippedBitsNeverExtractAsSuccess)
{
    scratch_dir work;
    std::vector<std::string> names;
    for (int i = 0; i < 4; ++i) {
        names.push_back("file" + std::to_string(i) + ".txt");
        std::string text;
        for (int line = 0; line < 60; ++line)
            text += names.back() + " line " + std::to_string(line * (i + 3)) + "\n";
        write_text(work.path() / "src" / names.back(), text);
    }
    const fs::path archive = work.path() / "a.7z";
    // -mhc=off leaves the header uncompressed, so the flips below reach only packed data.
    std::vector<std::string> argv = {"7zz", "a", "-bd", "-mhc=off"};
    argv.insert(argv.end(), GetParam().options.begin(), GetParam().options.end());
    argv.push_back(archive.string());
    argv.insert(argv.end(), names.begin(), names.end());
    run_tool(argv, work.path() / "src");

    const std::string intact = read_text(archive);
    // Bytes 12 to 19 of the start header, read little-endian, give the offset of the end header
    // after the 32-byte start header, which is the size of the packed data.
    std::uint64_t packed_size = 0;
    for (int i = 7; i >= 0; --i)
        packed_size = (packed_size << 8) | static_cast<unsigned char>(intact[12 + i]);
    ASSERT_GT(packed_size, 20u);
    constexpr int kFlips = 20;
    for (int flip = 0; flip < kFlips; ++flip) {
        std::string damaged = intact;
        // Twenty points spread evenly from the first packed byte at offset 32; with 1000 packed
        // bytes they are bytes 32, 82, 132 and so on up to 982. flip % 8 cycles the bit flipped
        // from bit 0 to bit 7.
        const std::size_t at = 32 + packed_size * flip / kFlips;
        damaged[at] = static_cast<char>(damaged[at] ^ (1 << (flip % 8)));
        write_text(archive, damaged);
        const fs::path out = work.path() / ("out" + std::to_string(flip));

        recording_delegate delegate;
        const int result = vantel::lzmacxx::decode(delegate, archive, out);
        // Success is accepted only with no report and every file identical to its source, since a
        // flip may land in bytes that do not affect the output.
        if (result == 0) {
            EXPECT_TRUE(delegate.errors().empty()) << "byte " << at;
            for (const auto &name : names)
                EXPECT_EQ(read_text(out / name), read_text(work.path() / "src" / name))
                    << name << ", byte " << at;
        } else {
            EXPECT_EQ(result, 2) << "byte " << at;
            EXPECT_EQ(delegate.errors().size(), 1u) << "byte " << at;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Extract, SevenZipDamageTest,
    ::testing::Values(damage_case{"lzma2_not_solid", {"-m0=lzma2", "-ms=off"}},
                      damage_case{"copy", {"-m0=copy"}},
                      damage_case{"bcj2", {"-mf=BCJ2", "-ms=off"}}),
    [](const auto &info) { return info.param.name; });

// Archives that cannot be read ------------------------------------------------------------

// Not a file, not an archive, or an end record cut short: code 4, and a report that says why.
TEST(ExtractTest, UnopenableZipGivesFourWithOneReport)
{
    scratch_dir work;
    write_text(work.path() / "text.zip", "this is not an archive");
    // The maker is a temporary, so the archive is closed before it is read back. The one-byte cut
    // then removes the last byte of the end record.
    archive_maker(format::zip, work.path() / "cut.zip").file("one.txt", "1");
    const std::string whole = read_text(work.path() / "cut.zip");
    write_text(work.path() / "cut.zip", whole.substr(0, whole.size() - 1));
    // A directory with a ZIP name must fail at the open, just like the text file and the missing
    // path.
    fs::create_directories(work.path() / "folder.zip");
    for (const fs::path &archive : {work.path() / "text.zip", work.path() / "missing.zip",
                                    work.path() / "cut.zip", work.path() / "folder.zip"}) {
        recording_delegate delegate;
        EXPECT_EQ(vantel::minizipcxx::unzip(delegate, archive, work.path() / "out"), 4) << archive;
        ASSERT_EQ(delegate.errors().size(), 1u) << archive;
        EXPECT_NE(delegate.errors().front().find("can't open archive: "), std::string::npos)
            << delegate.errors().front();
        EXPECT_TRUE(delegate.progress_reports().empty());
        EXPECT_FALSE(fs::exists(work.path() / "out"));
    }
}

TEST(ExtractTest, UnopenableSevenZipGivesTwoWithOneReport)
{
    scratch_dir work;
    write_text(work.path() / "text.7z", "this is not an archive");
    recording_delegate delegate;
    // A 7z that cannot be opened gives 2, not the ZIP's 4.
    EXPECT_EQ(vantel::lzmacxx::decode(delegate, work.path() / "text.7z", work.path() / "out"), 2);
    EXPECT_EQ(delegate.errors().size(), 1u);
    EXPECT_FALSE(fs::exists(work.path() / "out"));
}

TEST(ExtractTest, ZipEntryInAFolderWithoutEntryGetsTheFolderMade)
{
    scratch_dir work;
    write_text(work.path() / "src/a/b/c.txt", "deep");
    // pack passes -D to zip, so the archive has no entries for a/ or a/b/, and both folders must
    // come from the entry's path alone.
    pack(tool::zip, format::zip, work.path() / "a.zip", work.path() / "src", {"a/b/c.txt"});

    recording_delegate delegate;
    EXPECT_EQ(vantel::minizipcxx::unzip(delegate, work.path() / "a.zip", work.path() / "out"), 0);
    EXPECT_EQ(read_text(work.path() / "out/a/b/c.txt"), "deep");
}

TEST(ExtractTest, ZipDirectoryClaimingMoreThanTheSizeLimitIsRefusedUpFront)
{
    scratch_dir work;
    const fs::path archive = work.path() / "a.zip";
    archive_maker(format::zip, archive, true).file("a", "x").file("b", "y");
    // Each entry claims 3.75 GiB in the central directory.
    std::string bytes = read_text(archive);
    // Offset 24 of each central directory header is the uncompressed size. Only the directory is
    // changed; the local headers and data keep their real sizes, so the refusal must come from the
    // directory alone.
    for (auto at = bytes.find("PK\x01\x02"); at != std::string::npos;
         at = bytes.find("PK\x01\x02", at + 4))
        bytes.replace(at + 24, 4, std::string("\x00\x00\x00\xf0", 4));
    write_text(archive, bytes);

    recording_delegate delegate;
    EXPECT_EQ(vantel::minizipcxx::unzip(delegate, archive, work.path() / "out"), 2);
    ASSERT_EQ(delegate.errors().size(), 1u);
    // The size limit, not the ratio, since the ratio could pass for a large archive.
    EXPECT_NE(delegate.errors().front().find("size limit"), std::string::npos);
    EXPECT_FALSE(fs::exists(work.path() / "out"));
}

// Modes, links and hostile entries --------------------------------------------------------

// What should be found below the output folder afterwards.
struct expected_entry
{
    std::string path;
    std::optional<unsigned> mode;     // a regular file with these permission bits
    std::optional<std::string> link;  // a symbolic link with this target
};

struct entry_case
{
    std::string name;
    format kind;
    // Makes the archive at the given path; the work folder is the second argument.
    std::function<void(const fs::path &, const fs::path &)> make;
    int expected;
    std::vector<expected_entry> present;
    std::vector<std::string> absent;
};

void PrintTo(const entry_case &c, std::ostream *os)
{
    *os << c.name;
}

class EntryTest : public ::testing::TestWithParam<entry_case>
{
};

TEST_P(EntryTest, KeepsModesAndLinksAndRefusesHostileEntries)
{
    const entry_case &c = GetParam();
    // A fixed umask of 022 makes the expected permission bits independent of whatever umask the
    // test runner has.
    const umask_scope usual_mask(022);
    scratch_dir work;
    write_text(work.path() / "victim.txt", "untouched");
    const fs::path archive = work.path() / ("a" + suffix(c.kind));
    c.make(archive, work.path());
    // The output sits two levels below work, so names and links that climb one or two levels still
    // land inside work, where the before-and-after listing sees them.
    const fs::path out = work.path() / "place" / "out";
    fs::create_directories(out);
    // Everything in work except the output folder is listed before extraction; any file added
    // outside the output shows up as a difference afterwards.
    const auto outside_before = list_tree(work.path(), out);

    recording_delegate delegate;
    EXPECT_EQ(extract(c.kind, delegate, archive, out), c.expected);
    // Every failing case must give exactly one non-empty report; a success gives none.
    EXPECT_EQ(delegate.errors().size(), c.expected == 0 ? 0u : 1u);
    for (const auto &message : delegate.errors())
        EXPECT_FALSE(message.empty());

    EXPECT_EQ(list_tree(work.path(), out), outside_before);
    EXPECT_EQ(read_text(work.path() / "victim.txt"), "untouched");
    for (const auto &entry : c.present) {
        const fs::path path = out / entry.path;
        const auto status = fs::symlink_status(path);
        if (entry.link) {
            ASSERT_TRUE(fs::is_symlink(status)) << entry.path;
            EXPECT_EQ(fs::read_symlink(path).string(), *entry.link) << entry.path;
        } else {
            ASSERT_TRUE(fs::is_regular_file(status)) << entry.path;
            // Permissions are compared exactly, so extra bits such as setuid would fail the check.
            EXPECT_EQ(static_cast<unsigned>(status.permissions()), *entry.mode) << entry.path;
        }
    }
    for (const auto &path : c.absent)
        EXPECT_FALSE(fs::exists(fs::symlink_status(out / path))) << path;
}

// Files made on disk and packed by a tool: mode 04755 and a link in and a link up.
auto packed_by(tool maker, format kind)
{
    return [maker, kind](const fs::path &archive, const fs::path &work) {
        const fs::path src = work / "src";
        // The file is written with setuid; the expected 0755 means extraction drops that bit.
        write_text(src / "run.sh", "#!/bin/sh\n", 04755);
        write_text(src / "sub/data.txt", "data");
        fs::create_symlink("run.sh", src / "link");
        fs::create_symlink("../run.sh", src / "sub/up");
        pack(maker, kind, archive, src, {"run.sh", "link", "sub/data.txt", "sub/up"});
    };
}

template <typename Fill>
auto written(format kind, Fill fill, bool store = false, bool raw_names = false)
{
    // Fill is a template parameter, so any lambda works. close() throws if the writer fails to
    // finish, which the destructor would not report.
    return [kind, fill, store, raw_names](const fs::path &archive, const fs::path &work) {
        archive_maker maker(kind, archive, store, raw_names);
        fill(maker, work);
        maker.close();
    };
}

std::vector<entry_case> entry_cases()
{
    std::vector<entry_case> cases;
    const auto packed_entries = std::vector<expected_entry>{
        {"run.sh", 0755, {}}, {"sub/data.txt", 0644, {}}, {"link", {}, "run.sh"},
        {"sub/up", {}, "../run.sh"}};
    cases.push_back({"sevenzip_by_7zz_modes_and_links", format::seven_zip,
                     packed_by(tool::sevenzz, format::seven_zip), 0, packed_entries, {}});
    cases.push_back({"sevenzip_by_bsdtar_modes_and_links", format::seven_zip,
                     packed_by(tool::bsdtar, format::seven_zip), 0, packed_entries, {}});
    cases.push_back({"zip_by_zip_modes_and_links", format::zip, packed_by(tool::zip, format::zip),
                     0, packed_entries, {}});
    cases.push_back({"zip_by_bsdtar_modes_and_links", format::zip,
                     packed_by(tool::bsdtar, format::zip), 0, packed_entries, {}});

    // A folder, then data, then a link to it: the link's header needs data the 7z reader
    // has only skipped, which it cannot do after a folder entry.
    cases.push_back({"sevenzip_by_7zz_link_after_data", format::seven_zip,
                     [](const fs::path &archive, const fs::path &work) {
                         write_text(work / "src/d/a.txt", std::string(262144, 'a'));
                         fs::create_symlink("a.txt", work / "src/d/c.txt");
                         pack(tool::sevenzz, format::seven_zip, archive, work / "src", {"d"});
                     },
                     0, {{"d/a.txt", 0644, {}}, {"d/c.txt", {}, "a.txt"}}, {}});

    for (const format kind : {format::seven_zip, format::zip}) {
        const std::string prefix = kind == format::seven_zip ? "sevenzip_" : "zip_";
        // Hostile names give 3 in both formats; hostile links give 5 from 7z but 3 from ZIP.
        const int name_refused = 3;
        const int link_refused = kind == format::seven_zip ? 5 : 3;
        const auto add = [&](std::string name, auto fill, int expected,
                             std::vector<expected_entry> present, std::vector<std::string> absent,
                             bool store = false) {
            cases.push_back({prefix + name, kind, written(kind, fill, store), expected,
                             std::move(present), std::move(absent)});
        };
        // A file stored with no permission bits at all must come out as 0644, not unreadable.
        add("mode_zero", [](archive_maker &m, const fs::path &) { m.file("plain", "x", 0); }, 0,
            {{"plain", 0644, {}}}, {});
        // 07755 carries setuid, setgid and sticky bits; only 0755 may survive.
        add("mode_setuid_sticky",
            [](archive_maker &m, const fs::path &) { m.file("tool", "x", 07755); }, 0,
            {{"tool", 0755, {}}}, {});
        add("parent_name",
            [](archive_maker &m, const fs::path &) {
                m.file("ok", "1").file("../victim.txt", "x");
            },
            name_refused, {{"ok", 0644, {}}}, {});
        add("absolute_name",
            [](archive_maker &m, const fs::path &work) {
                m.file((work / "abs.txt").string(), "x");
            },
            name_refused, {}, {"abs.txt"});
        // "a" is also expected absent: the refusal comes before the first component is made.
        add("parent_inside_name",
            [](archive_maker &m, const fs::path &) { m.file("a/../../x", "x"); }, name_refused, {},
            {"x", "a"});
        add("drive_letter_name",
            [](archive_maker &m, const fs::path &) { m.file("C:/x", "x"); }, name_refused, {},
            {"C:", "x"});
        add("backslash_parent_name",
            [](archive_maker &m, const fs::path &) { m.file("..\\victim.txt", "x"); },
            name_refused, {}, {"..\\victim.txt"});
        add("link_to_etc", [](archive_maker &m, const fs::path &) { m.link("etc", "/etc"); },
            link_refused, {}, {"etc"});
        add("link_up_twice",
            [](archive_maker &m, const fs::path &) { m.directory("sub/").link("sub/l", "../.."); },
            link_refused, {}, {"sub/l"});
        add("link_down_then_up",
            [](archive_maker &m, const fs::path &) { m.link("l", "sub/../.."); }, link_refused, {},
            {"l"});
        // "l" points at d inside the output and is kept, but "l/x" would be written through it
        // into d. That entry is refused, so d/x never appears.
        add("write_through_earlier_link",
            [](archive_maker &m, const fs::path &) {
                m.directory("d/").link("l", "d").file("l/x", "x");
            },
            3, {{"l", {}, "d"}}, {"d/x"});
        add("file_over_folder",
            [](archive_maker &m, const fs::path &) { m.directory("x/").file("x", "data"); }, 3, {},
            {});
        // A 300-byte component exceeds Linux's NAME_MAX of 255; the earlier entry "ok" is still
        // extracted.
        add("name_part_too_long",
            [](archive_maker &m, const fs::path &) {
                m.file("ok", "1").file(std::string(300, 'n'), "x");
            },
            3, {{"ok", 0644, {}}}, {});
        add("too_many_entries",
            [](archive_maker &m, const fs::path &) {
                // The loop makes 100001 entries, 0 through 100000. Code 2 with even "0" absent
                // means the count is refused before anything is written.
                for (int i = 0; i <= 100000; ++i)
                    m.file(std::to_string(i), {});
            },
            2, {}, {"0"});
        // 48 MiB of zeros packs to very little. The refusal comes up front, since "small", the
        // first entry, is absent too.
        add("bomb",
            [](archive_maker &m, const fs::path &) { m.file("small", "s").zeros("big", 48 << 20); },
            2, {}, {"small", "big"});
        add("name_beyond_path_max",
            [](archive_maker &m, const fs::path &) {
                // 20 components of 250 bytes plus a slash each give 5020 bytes, and with "x" 5021,
                // beyond Linux's PATH_MAX of 4096. "ok" is still extracted, and the first long
                // component is never made.
                std::string name;
                for (int i = 0; i < 20; ++i)
                    name += std::string(250, 'n') + "/";
                m.file("ok", "1").file(name + "x", "x");
            },
            3, {{"ok", 0644, {}}}, {std::string(250, 'n')});
        // The UTF-8 name is expected on disk byte for byte.
        add("non_ascii_name",
            [](archive_maker &m, const fs::path &) { m.file("caf\xc3\xa9.txt", "x"); }, 0,
            {{"caf\xc3\xa9.txt", 0644, {}}}, {});
    }
    const auto zip_bytes = [](std::vector<zip_entry> entries) {
        return [entries](const fs::path &archive, const fs::path &) {
            write_text(archive, zip_archive(entries));
        };
    };
    // Refused alike by both: no empty file in their place, and in a ZIP nothing after them.
    for (const auto &[name, type] : std::vector<std::pair<std::string, unsigned>>{
             {"fifo", AE_IFIFO},
             {"char_device", AE_IFCHR},
             {"block_device", AE_IFBLK},
             {"socket", AE_IFSOCK}}) {
        cases.push_back({"sevenzip_" + name, format::seven_zip,
                         written(format::seven_zip,
                                 [type = type](archive_maker &m, const fs::path &) {
                                     m.file("ok", "1").special("special", type);
                                 }),
                         3, {{"ok", 0644, {}}}, {"special"}});
        // The ZIP stops at the refused entry: "after" is expected absent along with the special
        // entry itself.
        cases.push_back({"zip_" + name, format::zip,
                         zip_bytes({{"ok", "1"},
                                    {"special", "", 0, type | 0644},
                                    {"after", "2"}}),
                         3, {{"ok", 0644, {}}}, {"special", "after"}});
    }
    // minizip's walk of the directory does not stop after entry 65535 of 65535.
    cases.push_back({"zip_65535_entries", format::zip,
                     written(format::zip,
                             [](archive_maker &m, const fs::path &) {
                                 // 65535 is the largest count the 16-bit entry fields of the end
                                 // record hold; both the first and the last entry must appear.
                                 for (int i = 0; i < 65535; ++i)
                                     m.file(std::to_string(i), {});
                             }),
                     0, {{"0", 0644, {}}, {"65534", 0644, {}}}, {}});
    // A ZIP made elsewhere than on Unix gives no file type: a file all the same.
    cases.push_back({"zip_without_file_type", format::zip,
                     zip_bytes({{"plain", "x", 0, 0}}), 0, {{"plain", 0644, {}}}, {}});
    // symlinkat would read the target up to the NUL: "..".
    cases.push_back({"zip_link_target_with_nul", format::zip,
                     zip_bytes({{"ok", "1"},
                                {"x", std::string("..\0anything", 11), 0, 0120777}}),
                     3, {{"ok", 0644, {}}}, {"x"}});
    // Methods minizip does not decode: refused before anything is written.
    for (const auto &[name, method] : std::vector<std::pair<std::string, std::uint16_t>>{
             {"deflate64", 9}, {"lzma", 14}, {"ppmd", 98}, {"bzip2_claimed", 12}}) {
        // "ok" is absent as well as "packed", so the method is checked for every entry before any
        // data is written.
        cases.push_back({"zip_method_" + name, format::zip,
                         zip_bytes({{"ok", "1"}, {"packed", "not really packed", method}}), 2, {},
                         {"ok", "packed"}});
    }
    // Real bzip2 data made by zip -Z bzip2 is refused the same way as a claim of bzip2 over plain
    // bytes.
    cases.push_back({"zip_method_bzip2_by_zip", format::zip,
                     [](const fs::path &archive, const fs::path &work) {
                         write_text(work / "src/text.txt", std::string(5000, 't'));
                         run_tool({"zip", "-q", "-Z", "bzip2", archive.string(), "text.txt"},
                                  work / "src");
                     },
                     2, {}, {"text.txt"}});
    // 0120777 is a symbolic link whose data is the target. A link to a file inside the output must
    // be extracted as a link.
    cases.push_back({"zip_link_by_bytes", format::zip,
                     zip_bytes({{"ok", "1"}, {"l", "ok", 0, 0120777}}), 0,
                     {{"ok", 0644, {}}, {"l", {}, "ok"}}, {}});
    cases.push_back({"zip_flipped_byte_in_stored_entry", format::zip,
                     [](const fs::path &archive, const fs::path &) {
                         {
                             // The maker is scoped in its own block, so its destructor closes the
                             // archive before the bytes are read back.
                             archive_maker m(format::zip, archive, true);
                             m.file("ok", "1").file("flip", "payload-to-damage");
                         }
                         std::string bytes = read_text(archive);
                         // One bit is flipped inside the stored data; the sizes stay right, so
                         // only the checksum of the data can tell. The entry is refused and "ok"
                         // before it stays.
                         bytes[bytes.find("payload-to-damage") + 3] ^= 0x01;
                         write_text(archive, bytes);
                     },
                     2, {{"ok", 0644, {}}}, {"flip"}});
    // The checksum of entry "checked" made wrong for data that is whole, alike in the central
    // directory and the local header (unless a data descriptor leaves that one empty), so
    // that only the data can tell: the data must still be checked, whoever reads it.
    const auto wrong_checksum = [](auto make) {
        return [make](const fs::path &archive, const fs::path &work) {
            make(archive, work);
            std::string bytes = read_text(archive);
            // Reads a 2-byte little-endian field at the given offset.
            const auto field = [&](std::size_t at) {
                return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at]) |
                                                static_cast<unsigned char>(bytes[at + 1]) << 8);
            };
            // Signature, where its flags, checksum, name size and name are, and whether it is
            // the local header.
            const struct
            {
                const char *signature;
                std::size_t flags, crc, name_size, name;
                bool local;
            } headers[] = {{"PK\x01\x02", 8, 16, 28, 46, false},
                           {"PK\x03\x04", 6, 14, 26, 30, true}};
            for (const auto &header : headers) {
                for (std::size_t at = bytes.find(header.signature, 0, 4); at != std::string::npos;
                     at = bytes.find(header.signature, at + 4, 4)) {
                    // Bit 3 of the flags in a local header means a data descriptor follows, which
                    // leaves the local checksum field empty. Such a header is left alone.
                    const bool described = header.local && (field(at + header.flags) & 8);
                    // The comparison covers exactly the name's length, so it matches only the
                    // entry whose whole name is "checked". The XOR then changes the low byte of
                    // its checksum.
                    if (!described &&
                        bytes.compare(at + header.name, field(at + header.name_size), "checked") == 0)
                        bytes[at + header.crc] ^= 0x01;
                }
            }
            write_text(archive, bytes);
        };
    };
    // The same wrong checksum is checked through three writers: libarchive deflating, stored
    // bytes, and zip writing ZIP64 records.
    cases.push_back({"zip_wrong_checksum_deflated", format::zip,
                     wrong_checksum(written(format::zip,
                                            [](archive_maker &m, const fs::path &) {
                                                m.file("ok", "1").file(
                                                    "checked", std::string(70000, 'c'));
                                            })),
                     2, {{"ok", 0644, {}}}, {"checked"}});
    cases.push_back({"zip_wrong_checksum_stored", format::zip,
                     wrong_checksum(zip_bytes({{"ok", "1"}, {"checked", "whole data"}})), 2,
                     {{"ok", 0644, {}}}, {"checked"}});
    // Only "checked" is packed, so nothing may be present after the refusal.
    cases.push_back({"zip64_wrong_checksum", format::zip,
                     wrong_checksum([](const fs::path &archive, const fs::path &work) {
                         write_text(work / "src/checked", std::string(70000, 'c'));
                         pack(tool::zip64, format::zip, archive, work / "src", {"checked"});
                     }),
                     2, {}, {"checked"}});
    cases.push_back({"zip_name_over_buffer", format::zip,
                     written(format::zip,
                             [](archive_maker &m, const fs::path &) {
                                 // Six components of 200 bytes plus a slash each, then "x", give a
                                 // 1207-byte name. It is refused with 3, and its first component
                                 // is never made.
                                 std::string name;
                                 for (int i = 0; i < 6; ++i)
                                     name += std::string(200, 'a') + "/";
                                 m.file(name + "x", "x");
                             }),
                     3, {}, {std::string(200, 'a')}});
    // zip on Unix writes the file system's UTF-8 names without the flag.
    cases.push_back({"zip_by_zip_unflagged_utf8_name", format::zip,
                     [](const fs::path &archive, const fs::path &work) {
                         write_text(work / "src/caf\xc3\xa9.txt", "x");
                         pack(tool::zip, format::zip, archive, work / "src", {"caf\xc3\xa9.txt"});
                     },
                     0, {{"caf\xc3\xa9.txt", 0644, {}}}, {}});
    // Without the UTF-8 flag, 0x82 is code page 437's e with acute accent.
    cases.push_back({"zip_name_in_code_page_437", format::zip,
                     written(
                         format::zip,
                         [](archive_maker &m, const fs::path &) { m.file("caf\x82.txt", "x"); },
                         false, true),
                     0, {{"caf\xc3\xa9.txt", 0644, {}}}, {}});
    return cases;
}

// entry_cases() builds the whole table once, when the suite is registered, and each case's name
// becomes its test name.
INSTANTIATE_TEST_SUITE_P(Extract, EntryTest, ::testing::ValuesIn(entry_cases()),
                         [](const auto &info) { return info.param.name; });

} // namespace
