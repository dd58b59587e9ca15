#include "softwareupdate/extract/minizip_unzip.h"

#include "archive_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

// ZIP archives laid out as packers do for files beyond 4 GiB (ZIP64 fields, 64-bit data
// descriptors, ZIP64 end records), after a stub or before the longest comment, or damaged or
// hostile, written at test time by zip_layout.py with tiny data: ZIP64 fields may carry small
// values.

namespace {

using namespace archive_test;

const std::string kStoredText = "data of one";
const std::string kDeflatedText = [] {
    std::string text;
    for (int line = 0; line < 200; ++line)
        text += "line " + std::to_string(line * 7) + " of two\n";
    return text;
}();

const std::vector<std::string> kTwoEntries = {"stored:one.txt=" + kStoredText,
                                               "deflated:sub/two.txt=" + kDeflatedText};

void write_layout(const fs::path &archive, const std::vector<std::string> &options,
                  const std::vector<std::string> &entries = kTwoEntries)
{
    std::vector<std::string> argv = {
        "python3", fs::path(SONVEX_SOURCE_DIR) / "softwareupdate/extract/tests/zip_layout.py",
        archive.string()};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), entries.begin(), entries.end());
    run_tool(argv, archive.parent_path());
}

struct layout_case
{
    std::string name;
    std::vector<std::string> options;
};

void PrintTo(const layout_case &c, std::ostream *os)
{
    *os << c.name;
}

class ZipLayoutTest : public ::testing::TestWithParam<layout_case>
{
};

TEST_P(ZipLayoutTest, ExtractsByteExact)
{
    scratch_dir work;
    const fs::path archive = work.path() / "a.zip";
    write_layout(archive, GetParam().options);

    recording_delegate delegate;
    const fs::path out = work.path() / "out";
    EXPECT_EQ(vantel::minizipcxx::unzip(delegate, archive, out), 0);
    EXPECT_EQ(delegate.errors(), std::vector<std::string>{});
    EXPECT_EQ(delegate.progress_reports(), (std::vector<double>{0, 50, 100}));
    EXPECT_EQ(read_text(out / "one.txt"), kStoredText);
    EXPECT_EQ(read_text(out / "sub/two.txt"), kDeflatedText);
}

// Every combination of the central ZIP64 fields, with the local header's sizes plain, in its
// own ZIP64 field, or in a 64-bit data descriptor; every other one ends in ZIP64 end records.
std::vector<layout_case> layout_cases()
{
    std::vector<layout_case> cases;
    const std::string letters = "ucod";
    const std::vector<std::pair<std::string, std::vector<std::string>>> locals = {
        {"local_plain", {}},
        {"local_zip64", {"--local-zip64"}},
        {"descriptor64", {"--local-zip64", "--descriptor"}}};
    for (unsigned set = 0; set < 16; ++set) {
        std::string fields;
        for (unsigned bit = 0; bit < 4; ++bit) {
            if (set & (1u << bit))
                fields += letters[bit];
        }
        for (const auto &[local_name, local_options] : locals) {
            layout_case c{"central_" + (fields.empty() ? "none" : fields) + "_" + local_name,
                          {"--zip64=" + fields}};
            c.options.insert(c.options.end(), local_options.begin(), local_options.end());
            if (set % 2 == 1) {
                c.name += "_end64";
                c.options.push_back("--end64=nso");
            }
            cases.push_back(std::move(c));
        }
    }
    const std::vector<layout_case> more = {
        {"descriptor32", {"--descriptor"}},
        {"end64_without_markers", {"--end64="}},
        {"end64_count_marked", {"--end64=n"}},
        {"end64_offset_marked", {"--end64=o"}},
        {"unrelated_extra_first", {"--zip64=ucod", "--other-extra"}},
        {"longest_comment", {"--comment=65535"}},
        {"longest_comment_end64", {"--comment=65535", "--end64=nso", "--zip64=ucod"}},
        {"after_stub", {"--prefix=4000"}},
        {"after_stub_end64", {"--prefix=4000", "--end64=nso", "--zip64=ucod"}},
        {"after_stub_longest_comment", {"--prefix=100", "--comment=65535", "--end64=nso"}},
    };
    cases.insert(cases.end(), more.begin(), more.end());
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Extract, ZipLayoutTest, ::testing::ValuesIn(layout_cases()),
                         [](const auto &info) { return info.param.name; });

struct damage_case
{
    std::string name;
    std::vector<std::string> options;
    int expected;
    // Whether the first entry is extracted before the damage is met.
    bool first_extracted;
};

void PrintTo(const damage_case &c, std::ostream *os)
{
    *os << c.name;
}

class ZipDamagedLayoutTest : public ::testing::TestWithParam<damage_case>
{
};

// Damage in the second entry's headers or in the end records: one report, the matching
// code, and nothing of the damaged entry.
TEST_P(ZipDamagedLayoutTest, IsRefusedWithOneReport)
{
    const damage_case &c = GetParam();
    scratch_dir work;
    const fs::path archive = work.path() / "a.zip";
    write_layout(archive, c.options);

    recording_delegate delegate;
    const fs::path out = work.path() / "out";
    EXPECT_EQ(vantel::minizipcxx::unzip(delegate, archive, out), c.expected);
    ASSERT_EQ(delegate.errors().size(), 1u);
    EXPECT_FALSE(delegate.errors().front().empty());
    EXPECT_EQ(fs::exists(out / "one.txt"), c.first_extracted);
    EXPECT_FALSE(fs::exists(out / "sub/two.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Extract, ZipDamagedLayoutTest,
    ::testing::Values(
        damage_case{"central_size_cut", {"--zip64=u", "--damage=central-short"}, 2, false},
        damage_case{"central_offset_cut", {"--zip64=uco", "--damage=central-short"}, 2, false},
        damage_case{"central_disk_cut", {"--zip64=ucod", "--damage=central-short"}, 2, false},
        damage_case{"central_only_disk_cut", {"--zip64=d", "--damage=central-short"}, 2, false},
        damage_case{
            "central_field_past_extra", {"--zip64=ucod", "--damage=central-overrun"}, 2, false},
        damage_case{
            "central_markers_without_field", {"--zip64=o", "--damage=central-missing"}, 2, false},
        damage_case{"offset_past_end", {"--damage=offset-past-end"}, 2, true},
        damage_case{"offset_at_top", {"--zip64=uc", "--damage=offset-huge"}, 2, true},
        damage_case{"local_size_cut", {"--local-zip64", "--damage=local-short"}, 2, true},
        damage_case{"local_size_disagrees", {"--local-zip64", "--damage=local-mismatch"}, 2, true},
        damage_case{"locator_past_end", {"--end64=nso", "--damage=locator-past-end"}, 4, false},
        damage_case{"directory_past_end", {"--end64=nso", "--damage=directory-past-end"}, 4, false},
        damage_case{"end64_counts_disagree", {"--end64=nso", "--damage=count-mismatch"}, 4, false}),
    [](const auto &info) { return info.param.name; });

// Records, each time it is asked whether to stop, the most bytes found below `out`: between
// two pieces of an entry's data too, before a failed entry is removed again.
class peak_measuring_delegate : public recording_delegate
{
public:
    explicit peak_measuring_delegate(fs::path out)
        : out_(std::move(out))
    {
    }
    bool isCancelled() override
    {
        std::uintmax_t bytes = 0;
        std::error_code ec;
        if (fs::exists(out_, ec)) {
            for (const auto &item : fs::recursive_directory_iterator(out_, ec)) {
                if (item.is_regular_file(ec))
                    bytes += item.file_size(ec);
            }
        }
        peak_ = std::max(peak_, bytes);
        return recording_delegate::isCancelled();
    }
    [[nodiscard]] std::uintmax_t peak() const { return peak_; }

private:
    fs::path out_;
    std::uintmax_t peak_ = 0;
};

struct refusal_case
{
    std::string name;
    std::vector<std::string> options;
    std::vector<std::string> entries;
    std::string reason; // a part of the one report
};

void PrintTo(const refusal_case &c, std::ostream *os)
{
    *os << c.name;
}

class ZipRefusedLayoutTest : public ::testing::TestWithParam<refusal_case>
{
};

// Declared sizes that bounds must hold whatever their sum, and end records that disagree with
// the directory they close: refused from the directory alone, before anything is written.
TEST_P(ZipRefusedLayoutTest, IsRefusedBeforeWriting)
{
    const refusal_case &c = GetParam();
    scratch_dir work;
    const fs::path archive = work.path() / "a.zip";
    write_layout(archive, c.options, c.entries);

    const fs::path out = work.path() / "out";
    peak_measuring_delegate delegate(out);
    EXPECT_EQ(vantel::minizipcxx::unzip(delegate, archive, out), 2);
    ASSERT_EQ(delegate.errors().size(), 1u);
    EXPECT_NE(delegate.errors().front().find(c.reason), std::string::npos)
        << delegate.errors().front();
    EXPECT_FALSE(fs::exists(out));
    // Far below the 48 MiB of zeros, far above nothing.
    EXPECT_LT(delegate.peak(), std::uintmax_t{1} << 20);
}

std::vector<refusal_case> refusal_cases()
{
    // One byte, then 48 MiB of zeros deflated to some 48 KiB: beyond the ratio bound.
    const std::vector<std::string> zeros = {"--zip64=uc", "--local-zip64", "--zeros=50331648"};
    const std::vector<std::string> bomb = {"stored:one.txt=x", "deflated:zeros.bin="};
    std::vector<refusal_case> cases = {
        {"sizes_summing_past_two_to_the_64", zeros, bomb, "beyond the size limit"},
        {"sizes_declared_true", zeros, bomb, "beyond the compression ratio limit"},
    };
    cases[0].options.push_back("--declared-size=18446744073709551615");
    const std::vector<layout_case> records = {{"classic", {}},
                                              {"zip64", {"--end64=nso", "--zip64=ucod"}}};
    const std::vector<refusal_case> disagreements = {
        {"count_zero", {"--count=0"}, {}, "holds more entries than the 0 its end record counts"},
        {"count_short", {"--count=1"}, {}, "holds more entries than the 1 its end record counts"},
        {"count_over", {"--count=3"}, {}, "holds fewer entries than the 3 its end record counts"},
        {"directory_size_past_headers", {"--directory-slack=7"}, {}, "bytes its end record says"},
        // Entries before an end record that lists none: nothing to extract, no update.
        {"without_directory", {"--without-directory"}, {}, "archive holds no files"},
    };
    for (const layout_case &r : records) {
        for (const refusal_case &d : disagreements) {
            refusal_case c{r.name + "_" + d.name, r.options, kTwoEntries, d.reason};
            c.options.insert(c.options.end(), d.options.begin(), d.options.end());
            cases.push_back(std::move(c));
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Extract, ZipRefusedLayoutTest, ::testing::ValuesIn(refusal_cases()),
                         [](const auto &info) { return info.param.name; });

} // namespace
