/*
 * Tests the process-wide debug log and the plain Log class. Before OpenDebugLog, records go to
 * standard output with a "[vantel][level][time][thread id]" prefix. After it, they go to a file in
 * the given folder that is named after the UTC start time and readable only by its owner. Each
 * scenario runs in a child process through RunInChild, so the global log starts fresh each time.
 * DebugLogOpened runs a single child for the whole suite and shares its output through g_open.
 */
#include "log/debug_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <regex>

#include "test_support.h"
#include "util/text_utils.h"
#include "util/time_utils.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/format.hpp>

namespace vantel {
namespace {

namespace fs = boost::filesystem;
using testing_support::child_result;
using testing_support::Lines;
using testing_support::LogFiles;
using testing_support::ReadText;
using testing_support::RunInChild;
using testing_support::temp_dir;

// The regex for a record prefix: one of the four levels, an eight-digit date, an underscore and
// six time digits, then a lowercase hex thread id.
const std::string kPrefix = R"(\[vantel\]\[(error|warning|info|trace)\]\[\d{8}_\d{6}\]\[[0-9a-f]+\])";

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Every scenario runs in a child: the debug log is process-wide and its early records go to
// standard output.

TEST(DebugLog, BeforeOpeningRecordsGoToStandardOutput) {
    const child_result result = RunInChild([] {
        debug_error << "[early] code " << 42 << "\n";
        // Trace records are dropped, so only the error record and the path line reach standard
        // output.
        debug_trace << "[early] hidden\n";
        std::cout << "path=[" << DebugLogPath() << "]\n";
    });
    ASSERT_EQ(result.status, 0) << result.err.substr(0, 6000);
    const auto lines = Lines(result.out);
    ASSERT_EQ(lines.size(), 2u) << result.out;
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(kPrefix + R"(\[early\] code 42)"))) << lines[0];
    EXPECT_EQ(lines[0].rfind("[vantel][error][", 0), 0u);
    // Until the log is opened, its path is empty.
    EXPECT_EQ(lines[1], "path=[]");
}

// Holds the temporary folder so the log file outlives the child and can be read by each test of
// the suite.
struct open_run {
    temp_dir dir;
    child_result result;
    std::string path;
    std::string file;
};

open_run* g_open = nullptr;

class DebugLogOpened : public testing::Test {
protected:
    // One child writes every record at once; the tests below only inspect what it left behind.
    static void SetUpTestSuite() {
        g_open = new open_run;
        const std::string directory = g_open->dir.str();
        g_open->result = RunInChild([directory] {
            OpenDebugLog(directory);
            std::cout << DebugLogPath() << "\n";
            debug_error << "[e] one\n";
            debug_warning << "[w] two" << std::endl;
            debug_info << "[i] three" << '\n';
            debug_trace << "[t] four\n";
            debug_info << "no line end";
            debug_info << "[i] five\n";
            // Unlike the << records, each printf record ends its own line. The last three lines of
            // the file each hold one, including the 5000-character record that has a format
            // argument after it.
            debug_info.printf("%s", std::string(1021, 'a').c_str());
            debug_info.printf("%s|%d", std::string(5000, 'b').c_str(), 7);
            debug_info.printf("%s", std::string(1022, 'c').c_str());
            std::exit(0);  // the file is flushed and closed at exit
        });
        // The child prints the log path as the first line of its standard output.
        g_open->path = g_open->result.out.substr(0, g_open->result.out.find('\n'));
        g_open->file = ReadText(g_open->path);
    }
    static void TearDownTestSuite() {
        delete g_open;
        g_open = nullptr;
    }
};

TEST_F(DebugLogOpened, PathIsBuiltFromTheFolderAndUtcTime) {
    ASSERT_EQ(g_open->result.status, 0);
    const std::string name_pattern = R"(/vantel_\d{8}_\d{2}-\d{2}-\d{2}UTC\.log)";
    EXPECT_TRUE(std::regex_match(g_open->path, std::regex(g_open->dir.str() + name_pattern)))
        << g_open->path;
    struct stat info {};
    ASSERT_EQ(::stat(g_open->path.c_str(), &info), 0);
    // The log file is created with permission bits 0600.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(DebugLogOpened, RecordsAreLinesInTheFile) {
    const auto lines = Lines(g_open->file);
    // The result is seven lines: three single records, one joined pair, and three printf records.
    // The trace record never reaches the file.
    ASSERT_EQ(lines.size(), 7u) << g_open->file;
    const std::string expected[] = {
        "error\\]" + std::string(R"(\[\d{8}_\d{6}\]\[[0-9a-f]+\]\[e\] one)"),
        "warning\\]" + std::string(R"(\[\d{8}_\d{6}\]\[[0-9a-f]+\]\[w\] two)"),
        "info\\]" + std::string(R"(\[\d{8}_\d{6}\]\[[0-9a-f]+\]\[i\] three)"),
    };
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(R"(\[vantel\]\[)" + expected[i]))) << lines[i];
    // A record without a line end runs into the next record's prefix.
    EXPECT_TRUE(std::regex_match(lines[3], std::regex(kPrefix + "no line end" + kPrefix + R"(\[i\] five)")))
        << lines[3];
    EXPECT_TRUE(Contains(lines[4], "]" + std::string(1021, 'a')));
    EXPECT_TRUE(std::regex_match(lines[5], std::regex(kPrefix + "b{5000}\\|7"))) << lines[5].substr(0, 80);
    EXPECT_TRUE(std::regex_match(lines[6], std::regex(kPrefix + "c{1022}")));
    // Trace is dropped in the file just as it was on standard output.
    EXPECT_FALSE(Contains(g_open->file, "[t] four"));
    // After opening, nothing but the path reaches standard output.
    EXPECT_EQ(Lines(g_open->result.out).size(), 1u) << g_open->result.out;
}

TEST(DebugLog, MissingFolderGivesAPathButNoFile) {
    temp_dir dir;
    const std::string missing = (dir.path() / "absent").string();
    const child_result result = RunInChild([missing] {
        // OpenDebugLog does not create a missing folder. The path is still reported, but the
        // record is lost and the folder stays absent.
        OpenDebugLog(missing);
        debug_error << "[x] vanishes\n";
        std::cout << DebugLogPath();
        std::exit(0);
    });
    ASSERT_EQ(result.status, 0) << result.err.substr(0, 6000);
    EXPECT_EQ(result.out.rfind(missing + "/vantel_", 0), 0u) << result.out;
    // The reported path ends in "UTC.log", the same as a real file name.
    EXPECT_EQ(result.out.substr(result.out.size() - 7), "UTC.log");
    EXPECT_FALSE(fs::exists(missing));
}

TEST(DebugLog, ErrorRecordSurvivesAnAbort) {
    temp_dir dir;
    const std::string directory = dir.str();
    const child_result result = RunInChild([directory] {
        OpenDebugLog(directory);
        debug_info << "[i] buffered\n";
        // The error record pushes the file out to disk, taking the info record written before it
        // along, so both are there even though abort skips the normal exit flush.
        debug_error << "[e] last words\n";
        std::abort();
    });
    // The child ended on the abort signal rather than exiting.
    EXPECT_TRUE(WIFSIGNALED(result.status));
    const auto files = LogFiles(dir.path(), "vantel_");
    ASSERT_EQ(files.size(), 1u);
    const std::string text = ReadText(files.front());
    EXPECT_TRUE(Contains(text, "[i] buffered\n")) << text;
    EXPECT_TRUE(Contains(text, "[e] last words\n")) << text;
}

TEST(DebugLog, SecondStartInTheSameSecondAppends) {
    temp_dir dir;
    // Names are made for now and the four seconds after it, so the child's start time lands on a
    // name that already exists whatever the delay in starting.
    const boost::posix_time::ptime now = boost::posix_time::microsec_clock::universal_time();
    // The start time decides the name; occupy the next few seconds' names beforehand.
    for (int s = 0; s < 5; ++s) {
        const std::string name =
            "vantel_" + FormatUtcTime(now + boost::posix_time::seconds(s), "%Y%m%d_%H-%M-%SUTC") + ".log";
        // Each of these files already holds a line from an earlier run.
        std::ofstream((dir.path() / name).string()) << "earlier run\n";
    }
    const std::string directory = dir.str();
    const child_result result = RunInChild([directory] {
        OpenDebugLog(directory);
        debug_info << "[i] later run" << std::endl;
        std::cout << DebugLogPath();
    });
    ASSERT_EQ(result.status, 0) << result.err.substr(0, 6000);
    // Here the child's standard output is just the path, with no newline.
    const std::string text = ReadText(result.out);
    // The earlier text is still at the start, so the file was appended to, not truncated.
    EXPECT_EQ(text.rfind("earlier run\n", 0), 0u) << text;
    EXPECT_TRUE(Contains(text, "[i] later run\n")) << text;
}

TEST(DebugLog, ThreadIdText) {
    // Thread id 0 has its own text; any other id is written as lowercase hex.
    EXPECT_EQ(ThreadIdText(0), "{Not-any-thread}");
    EXPECT_EQ(ThreadIdText(0x7f12abcdULL), "7f12abcd");
}

TEST(DebugLog, NullStreamsDiscard) {
    // In this build trace records are disabled, and the null streams accept insertions and stay in
    // a good state.
    EXPECT_TRUE(debug_trace.is_disabled());
    null_stream << "dropped" << 42;
    custom_logger << "dropped";
    EXPECT_TRUE(null_stream.good());
    EXPECT_TRUE(custom_logger.good());
}

TEST(PlainLog, WritesLinesToFileAndStandardOutput) {
    temp_dir dir;
    const std::wstring path = FromUtf8((dir.path() / "sub" / "plain.log").string());
    const child_result result = RunInChild([path] {
        // Log::create makes the missing folder "sub". Every write is also echoed to standard
        // output, so there are three output lines.
        boost::shared_ptr<Log> log = Log::create(path);
        log->write(2, "net", "hello");
        log->write(boost::format("%1% apples") % 3);
        Log::create(L"")->write(1, "console only");
    });
    ASSERT_EQ(result.status, 0) << result.err.substr(0, 6000);
    // A Log line starts with a UTC stamp, the hex thread id in parentheses and two spaces.
    const std::string stamp = R"(\d{8}_\d{2}-\d{2}-\d{2}UTC \([0-9a-f]+\)  )";
    const auto file = Lines(ReadText(dir.path() / "sub" / "plain.log"));
    ASSERT_EQ(file.size(), 2u);
    EXPECT_TRUE(std::regex_match(file[0], std::regex(stamp + R"(\[2\]  \[net\] hello)"))) << file[0];
    // The boost::format overload comes out with level 4 and no tag.
    EXPECT_TRUE(std::regex_match(file[1], std::regex(stamp + R"(\[4\] 3 apples)"))) << file[1];
    const auto out = Lines(result.out);
    ASSERT_EQ(out.size(), 3u);
    // An empty path gives a log that writes only to standard output.
    EXPECT_TRUE(std::regex_match(out[2], std::regex(stamp + R"(\[1\] console only)"))) << out[2];
    struct stat info {};
    ASSERT_EQ(::stat((dir.path() / "sub" / "plain.log").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace vantel
