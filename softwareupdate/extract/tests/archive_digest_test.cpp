/*
 * Checks the SHA-256 helpers against the coreutils sha256sum tool. Each case writes a file, takes
 * the tool's digest as the right one, and expects file_sha256 to return it and check_sha256 to
 * judge a variant of it. A function pointer per case derives that variant, so one test body covers
 * an exact match, upper case with blanks, a changed digit, and digests that are empty, short or
 * not hex. A second suite counts the cancel asks while check_sha256 reads a 300000-byte file, and
 * expects a stop to win over both match and mismatch. A missing file must come out as unreadable.
 */
#include "softwareupdate/extract/archive_digest.h"

#include "archive_test_support.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

using namespace archive_test;
using vantel::archive::digest_check;

// The digest as the coreutils tool computes it, for a file the test wrote.
std::string tool_sha256(const fs::path &path)
{
    // The path goes to the shell as $0 and the output as $1, so the shell never parses either
    // name. sha256sum writes the hex digest, blanks and the name, so the first 64 characters are
    // the digest alone.
    const fs::path sums = path.string() + ".sum";
    run_tool({"sh", "-c", "sha256sum \"$0\" > \"$1\"", path.string(), sums.string()},
             path.parent_path());
    return read_text(sums).substr(0, 64);
}

struct digest_case
{
    std::string name;
    std::string content;
    // Turns the right digest into the expected text handed over.
    std::string (*expect)(const std::string &right);
    digest_check result;
};

void PrintTo(const digest_case &c, std::ostream *os)
{
    *os << c.name;
}

class DigestTest : public ::testing::TestWithParam<digest_case>
{
};

TEST_P(DigestTest, TrustsOnlyTheExpectedDigest)
{
    const digest_case &c = GetParam();
    scratch_dir work;
    const fs::path archive = work.path() / "update.7z";
    write_text(archive, c.content);
    // The tool's digest is the reference for both checks, so the helpers are tested against an
    // independent implementation rather than against themselves.
    const std::string right = tool_sha256(archive);

    EXPECT_EQ(vantel::archive::file_sha256(archive), right);
    EXPECT_EQ(vantel::archive::check_sha256(archive, c.expect(right)), c.result);
}

std::string same(const std::string &right)
{
    return right;
}

std::string upper(const std::string &right)
{
    std::string text = right;
    for (char &ch : text)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The hex is upper case, with a leading blank and a trailing newline; a match is expected, so
    // check_sha256 must accept both.
    return " " + text + "\n";
}

std::string last_digit_changed(const std::string &right)
{
    // The first 63 digits are kept and the last is swapped for another hex digit, so the text
    // keeps a valid form and only its value differs. That gives mismatch, not no_digest.
    return right.substr(0, 63) + (right.back() == '0' ? "1" : "0");
}

std::string none(const std::string &)
{
    return {};
}

std::string one_digit_short(const std::string &right)
{
    // Dropping the first digit leaves 63 characters, one too few for a digest, so the text is
    // judged no digest at all.
    return right.substr(1);
}

std::string not_hex(const std::string &right)
{
    // The length is right but 'g' is not a hex digit, which also gives no_digest rather than
    // mismatch.
    return right.substr(0, 63) + "g";
}

const std::string kLarge(300000, 'u'); // more than one read

INSTANTIATE_TEST_SUITE_P(
    Extract, DigestTest,
    ::testing::Values(digest_case{"matches", "update archive", same, digest_check::matches},
                      digest_case{"matches_large", kLarge, same, digest_check::matches},
                      digest_case{"empty_file", "", same, digest_check::matches},
                      digest_case{"upper_case_with_blanks", "update archive", upper,
                                  digest_check::matches},
                      digest_case{"another_file", "update archive", last_digit_changed,
                                  digest_check::mismatch},
                      digest_case{"no_digest", "update archive", none, digest_check::no_digest},
                      digest_case{"short_digest", "update archive", one_digit_short,
                                  digest_check::no_digest},
                      digest_case{"not_hex", "update archive", not_hex, digest_check::no_digest}),
    [](const auto &info) { return info.param.name; });

struct cancel_case
{
    std::string name;
    // The ask that says stop, counted from 1; 0 never says it.
    int stop_at;
    std::string (*expect)(const std::string &right);
    digest_check result;
};

void PrintTo(const cancel_case &c, std::ostream *os)
{
    *os << c.name;
}

class DigestCancelTest : public ::testing::TestWithParam<cancel_case>
{
};

// The archive is read in pieces, the cancel asked before each: a stop ends the reading at
// once, whatever the file, and is told apart from a file that is not the expected one.
TEST_P(DigestCancelTest, StopsBetweenPieces)
{
    const cancel_case &c = GetParam();
    scratch_dir work;
    const fs::path archive = work.path() / "update.7z";
    write_text(archive, kLarge);
    const std::string right = tool_sha256(archive);

    int asked = 0;
    // ++asked counts from 1 and says stop only when the count equals stop_at. With stop_at 0 no
    // count ever matches, so the file is read to the end.
    const auto cancelled = [&asked, &c] { return ++asked == c.stop_at; };
    EXPECT_EQ(vantel::archive::check_sha256(archive, c.expect(right), cancelled), c.result);
    // After a stop no further ask may come, so the count must equal stop_at exactly. With no stop,
    // it is only bounded below.
    if (c.stop_at > 0)
        EXPECT_EQ(asked, c.stop_at);
    else // asked before each of the five pieces of 64 KiB
        EXPECT_GE(asked, 5);
}

// "of_another_file" stops at ask 3 with a wrong digest and still expects cancelled: the stop is
// reported before any digest comparison can happen.
INSTANTIATE_TEST_SUITE_P(
    Extract, DigestCancelTest,
    ::testing::Values(
        cancel_case{"before_the_first_piece", 1, same, digest_check::cancelled},
        cancel_case{"after_two_pieces", 3, same, digest_check::cancelled},
        cancel_case{"before_the_last_piece", 5, same, digest_check::cancelled},
        cancel_case{"of_another_file", 3, last_digit_changed, digest_check::cancelled},
        cancel_case{"never", 0, same, digest_check::matches},
        cancel_case{"never_another_file", 0, last_digit_changed, digest_check::mismatch}),
    [](const auto &info) { return info.param.name; });

TEST(DigestTest, MissingFileIsUnreadable)
{
    scratch_dir work;
    // The digest is a well-formed 64 digits, so an unreadable result can come only from the file
    // and not from the expected text.
    const std::string digest(64, 'a');
    EXPECT_EQ(vantel::archive::file_sha256(work.path() / "missing.7z"), std::nullopt);
    EXPECT_EQ(vantel::archive::check_sha256(work.path() / "missing.7z", digest),
              digest_check::unreadable);
}

} // namespace
