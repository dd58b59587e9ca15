/*
 * Checks read_seven_zip_census against archives that external tools (7zz, bsdtar, zip) build from
 * one fixed source tree, and against damaged or foreign files. Each census_case pairs a maker,
 * which writes the archive into a scratch folder, with the census it expects. The single
 * parameterized test writes the tree, runs the maker and reads the census. It then compares entry
 * count and total size, or expects no census at all when entries is nullopt. The case name is both
 * the printed parameter and the test name.
 */
#include "softwareupdate/seven_zip_header.h"

#include "archive_test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace archive_test;

struct census_case
{
    // The name generator also uses this as the test suffix, so it may hold only letters, digits
    // and underscores.
    std::string name;
    // Makes the archive from the files in the source folder.
    std::function<void(const fs::path &archive, const fs::path &source)> make;
    std::optional<std::uint64_t> entries; // nullopt: the header is not read
    // Ignored when entries is nullopt; the failing cases pass 0.
    std::uint64_t total_size;
};

void PrintTo(const census_case &c, std::ostream *os)
{
    *os << c.name;
}

class SevenZipCensusTest : public ::testing::TestWithParam<census_case>
{
};

TEST_P(SevenZipCensusTest, CountsEntriesFromTheHeaderAlone)
{
    const census_case &c = GetParam();
    scratch_dir work;
    const fs::path source = work.path() / "src";
    write_text(source / "a.txt", std::string(1000, 'a'));
    write_text(source / "dir/b.bin", std::string(3000, 'b'));
    write_text(source / "dir/empty", "");
    // A relative symlink whose target text "a.txt" is 5 bytes; with -snl the link itself is
    // archived, so it adds 5 to kTotal, not 1000.
    fs::create_symlink("a.txt", source / "link");
    const fs::path archive = work.path() / "a.7z";
    c.make(archive, source);

    const auto census = vantel::archive::read_seven_zip_census(archive);
    // A failed read and an expected nullopt must coincide; sizes are compared only when a census
    // exists.
    ASSERT_EQ(census.has_value(), c.entries.has_value());
    if (census) {
        EXPECT_EQ(census->entries, *c.entries);
        EXPECT_EQ(census->total_size, c.total_size);
    }
}

auto by_tool(std::vector<std::string> argv)
{
    // Captures argv by value, so each case keeps its own command; the archive path and the three
    // relative top-level names follow it, and the source folder goes to run_tool alongside.
    return [argv](const fs::path &archive, const fs::path &source) {
        auto full = argv;
        full.push_back(archive.string());
        full.insert(full.end(), {"a.txt", "dir", "link"});
        run_tool(full, source);
    };
}

// dir, dir/b.bin, dir/empty, a.txt, link ("a.txt", 5 bytes)
const std::uint64_t kEntries = 5;
// Worked sum: a.txt 1000 + b.bin 3000 + the 5-byte link text; the empty file and the directory add
// nothing.
const std::uint64_t kTotal = 1000 + 3000 + 5;

INSTANTIATE_TEST_SUITE_P(
    Extract, SevenZipCensusTest,
    ::testing::Values(
        census_case{"packed_header_by_7zz", by_tool({"7zz", "a", "-bd", "-snl"}), kEntries, kTotal},
        census_case{"plain_header_by_7zz", by_tool({"7zz", "a", "-bd", "-snl", "-mhc=off"}),
                    kEntries, kTotal},
        census_case{"lzma_not_solid_by_7zz",
                    by_tool({"7zz", "a", "-bd", "-snl", "-m0=lzma", "-ms=off"}), kEntries, kTotal},
        census_case{"filters_by_7zz", by_tool({"7zz", "a", "-bd", "-snl", "-mf=BCJ2"}), kEntries,
                    kTotal},
        census_case{"by_bsdtar", by_tool({"bsdtar", "--format=7zip", "-cf"}), kEntries, kTotal},
        census_case{"empty_by_bsdtar",
                    [](const fs::path &archive, const fs::path &source) {
                        // -T /dev/null gives bsdtar an empty file list, so the census must report
                        // 0 entries and 0 bytes.
                        run_tool({"bsdtar", "--format=7zip", "-cf", archive.string(), "-T",
                                  "/dev/null"},
                                 source);
                    },
                    0, 0},
        census_case{"damaged_header",
                    [](const fs::path &archive, const fs::path &source) {
                        by_tool({"7zz", "a", "-bd", "-snl"})(archive, source);
                        std::string bytes = read_text(archive);
                        // Flips one bit ten bytes before the end of a valid archive; the census
                        // must then return nothing rather than wrong counts.
                        bytes[bytes.size() - 10] ^= 0x40;
                        write_text(archive, bytes);
                    },
                    std::nullopt, 0},
        census_case{"not_an_archive",
                    [](const fs::path &archive, const fs::path &) {
                        // A short text file, so no 7z header can be read from it.
                        write_text(archive, "7z but not really");
                    },
                    std::nullopt, 0},
        census_case{"zip_archive",
                    [](const fs::path &archive, const fs::path &source) {
                        // A zip of the same tree (-y keeps the link as a link) must be rejected,
                        // not read as 7z.
                        run_tool({"zip", "-qry", archive.string(), "a.txt", "dir", "link"}, source);
                    },
                    std::nullopt, 0}),
    [](const auto &info) { return info.param.name; });

} // namespace
