/*
 * Runs UpdateExtraction on its own against archives that are broken, hostile or empty, plus one
 * ZIP64 archive that must unpack. Each data row supplies a front-end kind, a maker that builds the
 * archive in a scratch folder, and the leading text of the expected failure. The extract helper
 * fills a Request with the archive's own SHA-256, so the digest check passes and the extraction
 * step is what gets judged. It then waits, bounded, for exactly one finished signal. The failure
 * test also checks that the output folder holds no regular files or links after a refusal.
 */
#include "softwareupdate/updateextraction.h"

#include "softwareupdate/extract/archive_digest.h"
#include "softwareupdate/extract/tests/archive_test_support.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using SoftwareUpdate::UpdateExtraction;
namespace at = archive_test;

namespace {

// A bound on waits for events, far beyond a loaded sanitizer run: an extraction that never ends
// still fails the test instead of hanging it.
constexpr int EventTimeout = 120000;

// Makes the archive at the path in the work folder; returns nothing, throws on failure.
using ArchiveMaker = std::function<void(const at::fs::path &archive, const at::fs::path &work)>;

} // namespace

// Registering the std::function type with the meta-type system lets QTest use it as a column type
// and QFETCH copy it out per row.
Q_DECLARE_METATYPE(ArchiveMaker)

class TestUpdateExtraction : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void damagedArchivesFail_data();
    void damagedArchivesFail();
    void zip64UpdateExtracts();
};

void TestUpdateExtraction::initTestCase()
{
    // QSignalSpy can only store the Outcome argument, and value<Outcome>() can only recover it,
    // once the type is registered.
    qRegisterMetaType<UpdateExtraction::Outcome>();
}

namespace {

struct Run
{
    // Starts as Failed, so a run whose signal never arrives never reads as a success.
    UpdateExtraction::Outcome outcome = UpdateExtraction::Failed;
    QString description;
    bool finished = false;
};

// One extraction as the update job runs it, the archive's own digest expected.
Run extract(const QString &kind, const at::fs::path &archive, const at::fs::path &out)
{
    UpdateExtraction::Request request;
    request.archivePath = QString::fromStdString(archive.string());
    request.outputDirectory = QString::fromStdString(out.string());
    request.kind = kind;
    // If the digest can't be computed, an empty string is sent as the expected digest.
    request.expectedSha256 = QString::fromStdString(
        vantel::archive::file_sha256(archive.string()).value_or(std::string()));
    UpdateExtraction extraction(request);
    QSignalSpy finished(&extraction, &UpdateExtraction::finished);
    extraction.start();
    Run run;
    // Counts as finished only if the signal came within the bound and came exactly once.
    run.finished = finished.wait(EventTimeout) && finished.count() == 1;
    if (run.finished) {
        // Argument 0 of the finished signal is the Outcome and argument 1 is the description.
        run.outcome = finished.first().at(0).value<UpdateExtraction::Outcome>();
        run.description = finished.first().at(1).toString();
    }
    // Nothing more after the end.
    QTest::qWait(50);
    // A second finished signal arriving during the short pause turns the run into a failure.
    run.finished = run.finished && finished.count() == 1;
    return run;
}

} // namespace

void TestUpdateExtraction::damagedArchivesFail_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<ArchiveMaker>("make");
    QTest::addColumn<QString>("description");

    QTest::newRow("7z entry failing its checksum")
        << "lzma" << ArchiveMaker([](const at::fs::path &archive, const at::fs::path &work) {
               at::write_text(work / "src/readme.txt", "the new copy of the readme");
               // The copy method stores the text verbatim and -mhc=off leaves the header
               // uncompressed, so the phrase can be found in the raw bytes.
               at::run_tool(
                   {"7zz", "a", "-bd", "-m0=copy", "-mhc=off", archive.string(), "readme.txt"},
                   work / "src");
               std::string bytes = at::read_text(archive);
               // Flips the lowest bit of the first byte of "new copy". Only the entry's data
               // changes, so its stored checksum no longer matches.
               bytes[bytes.find("new copy")] ^= 0x01;
               at::write_text(archive, bytes);
           })
        << "can't decode 'readme.txt'";
    QTest::newRow("7z header claiming a million folders")
        << "lzma" << ArchiveMaker([](const at::fs::path &archive, const at::fs::path &) {
               // The header bytes are spliced into a complete 7z archive by the support helper.
               at::write_text(archive,
                              at::seven_zip_archive(std::string("\x01\x04\x07\x0B\xD0\x00\x00"
                                                                "\x00\x00\x00\x00",
                                                                11)));
           })
        << "can't read archive";
    QTest::newRow("7z pipe")
        << "lzma" << ArchiveMaker([](const at::fs::path &archive, const at::fs::path &) {
               // A FIFO entry, a file type an update has no use for.
               at::archive_maker(at::format::seven_zip, archive).special("pipe", AE_IFIFO);
           })
        << "refused entry 'pipe'";
    QTest::newRow("ZIP link to '..' behind a NUL")
        << "zip" << ArchiveMaker([](const at::fs::path &archive, const at::fs::path &) {
               // Mode 0120777 is a Unix symlink. Its 11-byte target is ".." followed by a NUL and
               // more text, so a reader that stops at the NUL sees a link to the parent folder.
               at::write_text(
                   archive, at::zip_archive({{"x", std::string("..\0anything", 11), 0, 0120777}}));
           })
        << "refused link 'x'";
    QTest::newRow("ZIP entry packed with bzip2")
        << "zip" << ArchiveMaker([](const at::fs::path &archive, const at::fs::path &work) {
               at::write_text(work / "src/readme.txt", std::string(3000, 'r'));
               // A 3000-byte file of one letter, packed by the zip tool with the bzip2 method,
               // which this extraction can't unpack.
               at::run_tool({"zip", "-q", "-Z", "bzip2", archive.string(), "readme.txt"},
                            work / "src");
           })
        << "can't extract 'readme.txt'";
    // An update always brings files: an archive of nothing is no update.
    QTest::newRow("7z without a header")
        << "lzma" << ArchiveMaker([](const at::fs::path &archive, const at::fs::path &work) {
               at::fs::create_directories(work / "src");
               // Reading names from /dev/null gives bsdtar an empty list, so the 7z archive holds
               // no entries at all.
               at::run_tool({"bsdtar", "--format=7zip", "-cf", archive.string(), "-T", "/dev/null"},
                            work / "src");
           })
        << "archive holds no files";
    QTest::newRow("ZIP of nothing")
        << "zip" << ArchiveMaker([](const at::fs::path &archive, const at::fs::path &) {
               at::write_text(archive, at::zip_archive({}));
           })
        << "archive holds no files";
    QTest::newRow("ZIP of folders alone")
        << "zip" << ArchiveMaker([](const at::fs::path &archive, const at::fs::path &work) {
               at::fs::create_directories(work / "src/quillsonvex/lib");
               // zip -r over a tree that holds only folders gives an archive with directory
               // entries and no files.
               at::run_tool({"zip", "-q", "-r", archive.string(), "quillsonvex"}, work / "src");
           })
        << "archive holds no files";
    // Refused from the header, before libarchive reads the target whole.
    QTest::newRow("7z link to 5000 bytes")
        << "lzma" << ArchiveMaker([](const at::fs::path &archive, const at::fs::path &) {
               at::archive_maker(at::format::seven_zip, archive)
                   .file("readme.txt", "text")
                   .link("long", std::string(5000, 'a'));
           })
        << "refused link 'long': target too long";
    // Packed with a 1 MiB dictionary, declaring 4 GiB - 1, which libarchive would allocate.
    QTest::newRow("7z coder declaring a 4 GiB dictionary")
        << "lzma" << ArchiveMaker([](const at::fs::path &archive, const at::fs::path &work) {
               at::write_text(work / "src/readme.txt", std::string(3000, 'r'));
               at::run_tool(
                   {"7zz", "a", "-bd", "-mhc=off", "-m0=lzma:d=1m", archive.string(), "readme.txt"},
                   work / "src");
               std::string bytes = at::read_text(archive);
               const std::string lzma("\x03\x01\x01\x05\x5D", 5);
               // Overwrites the four bytes right after the last occurrence of the coder bytes with
               // 0xFF. Resealing afterwards updates the archive's checksums, so the only fault
               // left is the declared size.
               bytes.replace(bytes.rfind(lzma) + lzma.size(), 4, "\xFF\xFF\xFF\xFF");
               at::reseal_seven_zip(bytes);
               at::write_text(archive, bytes);
           })
        << "archive needs too much memory to decode";
    // Only "lzma" names the 7z front end; any other text is read as ZIP, which refuses it.
    QTest::newRow("7z archive of an unknown kind")
        << "LZMA" << ArchiveMaker([](const at::fs::path &archive, const at::fs::path &work) {
               at::write_text(work / "src/readme.txt", "the new copy of the readme");
               // A valid 7z archive. The front end it reaches depends only on the kind string.
               at::run_tool({"7zz", "a", "-bd", archive.string(), "readme.txt"}, work / "src");
           })
        << "can't open archive: not a ZIP archive";
}

// The front end's one report is the description; nothing that the check refused is left.
void TestUpdateExtraction::damagedArchivesFail()
{
    QFETCH(QString, kind);
    QFETCH(ArchiveMaker, make);
    QFETCH(QString, description);

    at::scratch_dir work;
    const at::fs::path archive = work.path() / "update.archive";
    // The maker may use the work folder for its sources. The archive sits beside them, and the
    // output folder is made only after the maker has run.
    make(archive, work.path());
    const at::fs::path out = work.path() / "out";
    at::fs::create_directories(out);

    const Run run = extract(kind, archive, out);
    QVERIFY(run.finished);
    QCOMPARE(run.outcome, UpdateExtraction::Failed);
    // Compares the start only, since a description may continue past the part the row expects.
    QVERIFY2(run.description.startsWith(description), qPrintable(run.description));
    for (const auto &entry : at::list_tree(out)) {
        // symlink_status doesn't follow links, so a link to a folder counts as a leftover and
        // fails the test.
        const auto status = at::fs::symlink_status(out / entry);
        QVERIFY2(at::fs::is_directory(status), entry.c_str());
    }
}

void TestUpdateExtraction::zip64UpdateExtracts()
{
    at::scratch_dir work;
    at::write_text(work.path() / "src/quillsonvex/quillsonvex.sh", "#!/bin/sh\n", 0755);
    at::write_text(work.path() / "src/quillsonvex/data.bin", std::string(70000, 'd'));
    const at::fs::path archive = work.path() / "update.zip";
    // zip -fz forces ZIP64 records even though the files are small.
    at::run_tool({"zip", "-q", "-r", "-fz", archive.string(), "quillsonvex"}, work.path() / "src");

    const Run run = extract("zip", archive, work.path() / "out");
    QVERIFY(run.finished);
    // A successful extraction carries an empty description.
    QCOMPARE(run.description, QString());
    QCOMPARE(run.outcome, UpdateExtraction::Extracted);
    QCOMPARE(at::read_text(work.path() / "out/quillsonvex/data.bin"), std::string(70000, 'd'));
    // The 0755 mode written for the script must survive as an executable bit after extraction.
    QVERIFY(
        QFileInfo(QString::fromStdString((work.path() / "out/quillsonvex/quillsonvex.sh").string()))
            .isExecutable());
}

QTEST_GUILESS_MAIN(TestUpdateExtraction)
#include "tst_updateextraction.moc"
