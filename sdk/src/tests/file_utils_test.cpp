/*
 * Tests the file helpers in util/file_utils.h. OpenFile and OpenFileW create missing parent
 * folders and return a FILEPtr that is empty on failure. WriteFile and ReadFile move whole byte
 * vectors and raise errors::failure carrying errno on read errors. Name helpers clean illegal
 * characters, shorten names, add extensions and build free or random output paths. Each
 * FileUtilsTest gets its own temporary folder.
 */
#include "util/file_utils.h"

#include <gtest/gtest.h>

#include <fstream>
#include <numeric>
#include <regex>

#include <boost/exception/get_error_info.hpp>

#include "core/errors.h"
#include "util/text_utils.h"
#include "test_support.h"

namespace vantel {
namespace {

namespace fs = boost::filesystem;
using testing_support::temp_dir;

void Touch(const fs::path& path) { std::ofstream(path.string()) << "x"; }

class FileUtilsTest : public testing::Test {
protected:
    temp_dir dir_;
};

TEST_F(FileUtilsTest, OpenFileCreatesMissingParents) {
    // Two missing folder levels, a space in a folder name and a UTF-8 file name are all exercised
    // in one call.
    const fs::path path = dir_.path() / "a" / "b c" / "\xC3\xA9t\xC3\xA9.bin";
    std::vector<char> data(40000);
    // The char values wrap around, giving a repeating byte pattern that makes a reordered or
    // dropped chunk show up.
    std::iota(data.begin(), data.end(), 0);
    {
        FILEPtr file = OpenFile(path.string(), "wb");
        // FILEPtr must test true as an object and also hold a non-null FILE.
        ASSERT_TRUE(file && file.get());
        EXPECT_TRUE(WriteFile(data, file.get()));
    }
    // Reading back through the wide-string opener with the UTF-8 path converted shows that both
    // openers reach the same file.
    FILEPtr file = OpenFileW(FromUtf8(path.string()), L"rb");
    ASSERT_TRUE(file && file.get());
    EXPECT_EQ(ReadFile(file.get()), data);  // three chunks
}

TEST_F(FileUtilsTest, OpenFileFailures) {
    Touch(dir_.path() / "plain");
    // The parent "plain" is a file: no folder can be made there.
    EXPECT_EQ(OpenFile((dir_.path() / "plain" / "sub" / "x").string(), "w").get(), nullptr);
    // The failed open leaves no partial folder behind.
    EXPECT_FALSE(fs::exists(dir_.path() / "plain" / "sub"));
    // The folder exists but the file does not: fopen fails.
    EXPECT_EQ(OpenFileW(FromUtf8((dir_.path() / "absent").string()), std::string("r")).get(), nullptr);
    // A bare name has no parent to create, which counts as success.
    EXPECT_TRUE(CreateParentDirectories(L"bare-name.txt"));
}

TEST_F(FileUtilsTest, EmptyWriteGivesAnEmptyFile) {
    const fs::path path = dir_.path() / "empty";
    {
        FILEPtr file = OpenFile(path.string(), "wb");
        EXPECT_TRUE(WriteFile({}, file.get()));
    }
    EXPECT_EQ(fs::file_size(path), 0u);
    // Writing to a null FILE gives false, and reading from one gives an empty vector rather than
    // an error.
    EXPECT_FALSE(WriteFile({'a'}, nullptr));
    EXPECT_TRUE(ReadFile(nullptr).empty());
}

TEST_F(FileUtilsTest, ReadErrorIsReportedNotTruncated) {
    // Reading a folder through stdio fails with EISDIR.
    FILEPtr folder = OpenFile(dir_.str(), "r");
    ASSERT_TRUE(folder && folder.get());
    try {
        (void)ReadFile(folder.get());
        FAIL() << "no error";
    } catch (const errors::failure& error) {
        const int* code = boost::get_error_info<boost::errinfo_errno>(error);
        ASSERT_NE(code, nullptr);
        // The failure carries the errno of the read, not just a short result.
        EXPECT_EQ(*code, EISDIR);
    }
}

TEST_F(FileUtilsTest, MakeOutputPathFindsAFreeName) {
    // A free name is used as is, and an extension given without its dot gets one.
    EXPECT_EQ(MakeOutputPath(dir_.path(), L"song", L"mp3"), dir_.path() / "song.mp3");
    Touch(dir_.path() / "song.mp3");
    // Once "song.mp3" exists, the counter starts at 2 in parentheses. A leading dot on the
    // extension makes no difference.
    EXPECT_EQ(MakeOutputPath(dir_.path(), L"song", L".mp3"), dir_.path() / "song (2).mp3");
    Touch(dir_.path() / "song (2).mp3");
    EXPECT_EQ(MakeOutputPath(dir_.path(), std::string("song"), std::string("mp3")),
              dir_.path() / "song (3).mp3");
    // The name is cleaned first: ":" and "?" are removed and "/" becomes a space, which gives "ab
    // c".
    EXPECT_EQ(MakeOutputPath(dir_.path(), std::string("a:b/c?"), std::string("m4a")),
              dir_.path() / "ab c.m4a");
    EXPECT_EQ(MakeOutputPath(dir_.path(), std::string("\xC3\xA9t\xC3\xA9"), std::string("ogg")),
              dir_.path() / "\xC3\xA9t\xC3\xA9.ogg");

    const std::regex random(R"([0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}\.mp3)");
    // A name that is empty, or that cleans down to nothing, is replaced by a random 4×4 hex name
    // in the same folder.
    for (const std::wstring name : {L"", L"??"}) {
        const fs::path made = MakeOutputPath(dir_.path(), name, L"mp3");
        EXPECT_EQ(made.parent_path(), dir_.path());
        EXPECT_TRUE(std::regex_match(made.filename().string(), random)) << made;
    }
}

TEST_F(FileUtilsTest, PathExists) {
    Touch(dir_.path() / "f");
    EXPECT_TRUE(PathExists(dir_.path() / "f"));
    EXPECT_TRUE(PathExists(dir_.path()));
    EXPECT_FALSE(PathExists(dir_.path() / "g"));
    // A path below a regular file is reported as absent.
    EXPECT_FALSE(PathExists(dir_.path() / "f" / "under-a-file"));
}

TEST(FileNames, SanitizeFileName) {
    struct row {
        std::wstring name;
        std::wstring expected;
    };
    // ":" and "?" are deleted, while "/", "\", "<", ">", "*", "|", quotes and control characters
    // turn into spaces. Runs of spaces fold into one and the ends are trimmed, so "a*|\"b" gives
    // "a b". Other non-ASCII characters are kept.
    const row rows[] = {
        {L"a:b?c", L"abc"},
        {L"a/b\\c", L"a b c"},
        {L"  x<>y\t", L"x y"},
        {L"a*|\"b", L"a b"},
        {L"line\r\nnext", L"line next"},
        {L"a: b", L"a b"},
        {L"\u00e9t\u00e9 \u266b", L"\u00e9t\u00e9 \u266b"},
        {L"?:", L""},
    };
    for (const row& r : rows)
        EXPECT_EQ(SanitizeFileName(r.name), r.expected) << testing::PrintToString(r.name);
    EXPECT_EQ(SanitizeFileNameUtf8("\xC3\xA9:t\xC3\xA9|"), "\xC3\xA9t\xC3\xA9");
    // The fs::path form applies the same trimming and folding.
    EXPECT_EQ(SafeFileName(fs::path(" x\ty ")), "x y");
}

TEST(FileNames, ShortenAndExtensions) {
    // The result is n characters shorter and ends in "~": for "summer", n = 2 keeps "sum" plus "~"
    // (4 characters) and n = 4 gives "s~". When n = 5 only "~" would be left, so the name is
    // returned unchanged, as it is for n ≤ 0.
    EXPECT_EQ(ShortenName(L"summer", 2), L"sum~");
    EXPECT_EQ(ShortenName(L"summer", 4), L"s~");
    EXPECT_EQ(ShortenName(L"summer", 5), L"summer");
    EXPECT_EQ(ShortenName(L"summer", 0), L"summer");
    EXPECT_EQ(ShortenName(L"summer", -3), L"summer");
    EXPECT_EQ(EnsureLeadingDot(L"mp3"), L".mp3");
    EXPECT_EQ(EnsureLeadingDot(L".mp3"), L".mp3");
    // An empty extension stays empty rather than becoming a lone dot.
    EXPECT_EQ(EnsureLeadingDot(L""), L"");
    EXPECT_EQ(AppendExtension(fs::path("d/song"), fs::path("mp3")), fs::path("d/song.mp3"));
    // Short names in a short folder exceed no limit, so the result is 0.
    EXPECT_EQ(PathLengthExcess(fs::path("d"), std::vector<std::wstring>{L"x", L"yy"}), 0);
}

// The file systems tests run on (ext4, overlay, tmpfs) take 255 bytes; a folder that is not
// there cannot tell and gets the same common limit.
TEST_F(FileUtilsTest, FileNameLimitOfTheFolder) {
    EXPECT_EQ(FileNameLimit(dir_.path().string()), 255u);
    EXPECT_EQ(FileNameLimit((dir_.path() / "missing").string()), 255u);
    EXPECT_EQ(FileNameLimit(""), 255u);
}

TEST(FileNames, RandomNames) {
    const std::regex shape(R"([0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4})");
    // A random name is four groups of four hex digits, 19 characters in all.
    EXPECT_TRUE(std::regex_match(UniquePath(""), shape));
    const std::string with_extension = UniquePath("part");
    EXPECT_TRUE(std::regex_match(with_extension.substr(0, 19), shape));
    // A given extension follows the 19 characters, after a dot.
    EXPECT_EQ(with_extension.substr(19), ".part");
    EXPECT_NE(UniquePath(""), UniquePath(""));

    // The part file stays in the same folder. Its name is the cleaned file name ("my:song.mp3"
    // becomes "mysong.mp3") followed by a random name and ".part".
    const fs::path part = MakePartFilePath(fs::path("out/my:song.mp3"));
    EXPECT_EQ(part.parent_path(), fs::path("out"));
    EXPECT_TRUE(std::regex_match(
        part.filename().string(),
        std::regex(R"(mysong\.mp3\.[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}\.part)")))
        << part;
}

}  // namespace
}  // namespace vantel
