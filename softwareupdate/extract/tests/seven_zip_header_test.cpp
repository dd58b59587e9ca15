#include "softwareupdate/extract/seven_zip_header.h"

#include "archive_test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace archive_test;

using status = vantel::archive::census_result::status;

struct census_case
{
    std::string name;
    // Makes the archive from the files in the source folder.
    std::function<void(const fs::path &archive, const fs::path &source)> make;
    status outcome;
    std::uint64_t entries;
    std::uint64_t total_size;
    bool cancel = false; // the reader is told to stop at its first question
    // Not folders, and the longest link's target and name.
    std::uint64_t files = 4;
    std::uint64_t longest_link = 5;
    std::string link_name = "link";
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
    fs::create_symlink("a.txt", source / "link");
    const fs::path archive = work.path() / "a.7z";
    c.make(archive, source);

    int questions = 0;
    const auto result = vantel::archive::read_seven_zip_census(archive, [&] {
        ++questions;
        return c.cancel;
    });
    ASSERT_EQ(result.outcome, c.outcome) << result.problem;
    EXPECT_EQ(result.problem.empty(),
              c.outcome != status::damaged && c.outcome != status::unknown_layout);
    // The one unknown layout here is an encrypted header, which the problem names.
    if (c.outcome == status::unknown_layout)
        EXPECT_NE(result.problem.find("encrypted header (7zAES)"), std::string::npos);
    if (c.outcome == status::counted) {
        EXPECT_EQ(result.census.entries, c.entries);
        EXPECT_EQ(result.census.total_size, c.total_size);
        EXPECT_EQ(result.census.files, c.files);
        EXPECT_EQ(result.census.longest_link, c.longest_link);
        EXPECT_EQ(result.census.longest_link_name, c.link_name);
    }
    if (c.cancel) {
        EXPECT_EQ(questions, 1);
    }
}

auto by_tool(std::vector<std::string> argv)
{
    return [argv](const fs::path &archive, const fs::path &source) {
        auto full = argv;
        full.push_back(archive.string());
        full.insert(full.end(), {"a.txt", "dir", "link"});
        run_tool(full, source);
    };
}

// 7zz's archive of a.txt and "link" (a file holding "a.txt"), its header plain, with the
// attributes property made over: the file "link" alone has attributes, those of a link.
auto partly_defined_attributes(bool seven_zip_order)
{
    return [seven_zip_order](const fs::path &archive, const fs::path &source) {
        write_text(source / "link-data/link", "a.txt");
        fs::copy_file(source / "a.txt", source / "link-data/a.txt");
        run_tool({"7zz", "a", "-bd", "-mhc=off", archive.string(), "a.txt", "link"},
                 source / "link-data");
        std::string bytes = read_text(archive);
        const std::string all_defined = std::string("\x15\x0A\x01\x00", 4);
        const auto at = bytes.rfind(all_defined);
        ASSERT_NE(at, std::string::npos);
        // a.txt first, link second: defined flags 0b01.
        const std::string flags_then_external("\x40\x00", 2);
        const std::string external_then_flags("\x00\x40", 2);
        bytes.replace(at, all_defined.size() + 8,
                      std::string("\x15\x07\x00", 3)
                          + (seven_zip_order ? flags_then_external : external_then_flags)
                          + little_endian(0xA1FF8020, 4));
        // The header shrank by four bytes; it ends the file.
        std::uint64_t size = 0;
        for (int i = 7; i >= 0; --i)
            size = (size << 8) | static_cast<unsigned char>(bytes[20 + i]);
        bytes.replace(20, 8, little_endian(size - 4, 8));
        reseal_seven_zip(bytes);
        write_text(archive, bytes);
    };
}

// dir, dir/b.bin, dir/empty, a.txt, link ("a.txt", 5 bytes)
const std::uint64_t kEntries = 5;
const std::uint64_t kTotal = 1000 + 3000 + 5;

INSTANTIATE_TEST_SUITE_P(
    Extract, SevenZipCensusTest,
    ::testing::Values(
        census_case{"packed_header_by_7zz", by_tool({"7zz", "a", "-bd", "-snl"}), status::counted,
                    kEntries, kTotal},
        census_case{"plain_header_by_7zz", by_tool({"7zz", "a", "-bd", "-snl", "-mhc=off"}),
                    status::counted, kEntries, kTotal},
        census_case{"lzma_not_solid_by_7zz",
                    by_tool({"7zz", "a", "-bd", "-snl", "-m0=lzma", "-ms=off"}), status::counted,
                    kEntries, kTotal},
        census_case{"filters_by_7zz", by_tool({"7zz", "a", "-bd", "-snl", "-mf=BCJ2"}),
                    status::counted, kEntries, kTotal},
        census_case{"by_bsdtar", by_tool({"bsdtar", "--format=7zip", "-cf"}), status::counted,
                    kEntries, kTotal},
        census_case{"empty_by_bsdtar",
                    [](const fs::path &archive, const fs::path &source) {
                        run_tool({"bsdtar", "--format=7zip", "-cf", archive.string(), "-T",
                                  "/dev/null"},
                                 source);
                    },
                    status::counted, 0, 0, false, 0, 0, ""},
        // Attributes defined for some entries only, in the order libarchive reads them (the
        // byte after "all defined" first): it makes "link" a link to 5 bytes of "a.txt".
        census_case{"attributes_partly_defined_as_libarchive_reads_them",
                    partly_defined_attributes(false), status::counted, 2, 1005, false, 2, 5,
                    "link"},
        // The same in 7-Zip's order, which libarchive reads as damaged.
        census_case{"attributes_partly_defined_as_7zip_writes_them",
                    partly_defined_attributes(true), status::damaged, 0, 0},
        census_case{"damaged_header",
                    [](const fs::path &archive, const fs::path &source) {
                        by_tool({"7zz", "a", "-bd", "-snl"})(archive, source);
                        std::string bytes = read_text(archive);
                        bytes[bytes.size() - 10] ^= 0x40;
                        write_text(archive, bytes);
                    },
                    status::damaged, 0, 0},
        census_case{"not_an_archive",
                    [](const fs::path &archive, const fs::path &) {
                        write_text(archive, "7z but not really");
                    },
                    status::damaged, 0, 0},
        census_case{"zip_archive",
                    [](const fs::path &archive, const fs::path &source) {
                        run_tool({"zip", "-qry", archive.string(), "a.txt", "dir", "link"}, source);
                    },
                    status::damaged, 0, 0},
        census_case{"unknown_header_packing",
                    [](const fs::path &archive, const fs::path &) {
                        // A header packed by AES: another reader may know the key, and the
                        // problem names it encrypted.
                        const std::string outer(
                            "\x17\x06\x00\x01\x09\x01\x00\x07\x0B\x01\x00\x01\x04\x06\xF1"
                            "\x07\x01\x0C\x01\x00\x00",
                            21);
                        write_text(archive, seven_zip_archive(outer, "x"));
                    },
                    status::unknown_layout, 0, 0},
        census_case{"header_without_file_list",
                    [](const fs::path &archive, const fs::path &) {
                        write_text(archive,
                                   seven_zip_archive(std::string("\x01\x04\x00\x00", 4)));
                    },
                    status::damaged, 0, 0}),
    [](const auto &info) { return info.param.name; });

} // namespace
