#include "lzma_decode.h"

#include "extract_cancel.h"
#include "extract_limits.h"
#include "output_tree.h"
#include "seven_zip_header.h"
#include "seven_zip_source.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <locale.h>
#include <sys/stat.h>

namespace vantel::lzmacxx {

namespace {

using archive::extract_failure;
using archive::failure_kind;

int code_for(failure_kind kind)
{
    switch (kind) {
    case failure_kind::read_archive:
    case failure_kind::decode_entry:
    case failure_kind::over_limit:
    case failure_kind::no_files:
        return decode_code::archive_error;
    case failure_kind::bad_name:
    case failure_kind::bad_type:
    case failure_kind::create_output:
    case failure_kind::write_output:
        return decode_code::output_error;
    case failure_kind::bad_link:
    case failure_kind::make_link:
    case failure_kind::set_mode:
        return decode_code::file_system_error;
    }
    return decode_code::file_system_error;
}

using reader_ptr = std::unique_ptr<struct archive, decltype(&archive_read_free)>;

std::string library_message(struct archive *reader)
{
    const char *text = archive_error_string(reader);
    return text ? text : "unknown error";
}

// Entry names reach us as UTF-8 only under a UTF-8 character type; the process locale
// may be "C". The locale is per thread, so other threads are not touched.
class utf8_thread_locale
{
public:
    utf8_thread_locale()
        : locale_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr))
        , previous_(locale_ ? ::uselocale(locale_) : nullptr)
    {
    }
    ~utf8_thread_locale()
    {
        if (locale_) {
            ::uselocale(previous_);
            ::freelocale(locale_);
        }
    }
    utf8_thread_locale(const utf8_thread_locale &) = delete;
    utf8_thread_locale &operator=(const utf8_thread_locale &) = delete;

private:
    locale_t locale_;
    locale_t previous_;
};

using archive::seven_zip_source;

constexpr const char *kOverrun = "packed data run on past the size the archive declares";

// libarchive's own account of a failed call, unless the source stopped it.
std::string failure_message(struct archive *reader, const seven_zip_source &source)
{
    switch (source.stopped()) {
    case seven_zip_source::stop::cancelled:
        throw archive::extract_cancelled{};
    case seven_zip_source::stop::overrun:
        return kOverrun;
    case seven_zip_source::stop::none:
        break;
    }
    return library_message(reader);
}

// Every byte libarchive reads comes through `source`, which bounds what it may decode.
reader_ptr open_archive(seven_zip_source &source)
{
    reader_ptr reader(archive_read_new(), &archive_read_free);
    if (!reader)
        throw std::bad_alloc();
    archive_read_support_format_7zip(reader.get());
    if (source.open(reader.get()) != ARCHIVE_OK) {
        throw extract_failure(failure_kind::read_archive,
                              "can't open archive: " + failure_message(reader.get(), source));
    }
    return reader;
}

// ARCHIVE_EOF ends the walk. A warning is a failure too: the name could not be converted,
// or the reader has found the data damaged.
bool next_header(struct archive *reader, seven_zip_source &source, struct archive_entry **entry)
{
    source.begin_call();
    const int status = archive_read_next_header(reader, entry);
    if (status == ARCHIVE_EOF)
        return false;
    if (status != ARCHIVE_OK) {
        throw extract_failure(failure_kind::read_archive,
                              "can't read entry header: " + failure_message(reader, source));
    }
    return true;
}

// One block of the entry's data; false at its end. The reader reports a checksum mismatch
// as a mere warning, after handing over the bad data: it fails the entry all the same.
bool next_data_block(struct archive *reader, seven_zip_source &source, const void **block,
                     size_t *size, la_int64_t *offset, const std::string &name)
{
    source.begin_call();
    const int status = archive_read_data_block(reader, block, size, offset);
    if (status == ARCHIVE_EOF)
        return false;
    if (status != ARCHIVE_OK) {
        throw extract_failure(failure_kind::decode_entry,
                              "can't decode '" + archive::printable_name(name) +
                                  "': " + failure_message(reader, source));
    }
    return true;
}

std::string entry_name(struct archive_entry *entry)
{
    const char *name = archive_entry_pathname_utf8(entry);
    if (!name)
        name = archive_entry_pathname(entry);
    return name ? name : "";
}

// Reads the header alone, asking for cancellation meanwhile. nullopt when cancelled. A
// header stored in a way that reader does not know is refused: libarchive would read a link
// whole, and allocate what the coders declare, before anything could look at them.
std::optional<archive::archive_census> count_entries(archive::ExtractDelegate &delegate,
                                                     const std::string &archive_path)
{
    using status = archive::census_result::status;
    const archive::census_result read =
        archive::read_seven_zip_census(archive_path, [&delegate] { return delegate.isCancelled(); });
    switch (read.outcome) {
    case status::counted:
        return read.census;
    case status::cancelled:
        return std::nullopt;
    case status::damaged:
        throw extract_failure(failure_kind::read_archive, "can't read archive: " + read.problem);
    case status::unknown_layout:
        break;
    }
    throw extract_failure(failure_kind::read_archive,
                          "can't read archive: "
                              + (read.problem.empty() ? "header or coders of an unknown kind"
                                                      : read.problem));
}

void check_limits(const archive::archive_census &counted, const std::string &archive_path)
{
    if (counted.entries > archive::kMaxEntries)
        throw extract_failure(failure_kind::over_limit, "too many entries in archive");
    // An update always brings files; folders alone would fail the install only later.
    if (counted.files == 0)
        throw extract_failure(failure_kind::no_files, "archive holds no files");
    if (counted.longest_link > archive::kMaxLinkTarget) {
        throw extract_failure(failure_kind::bad_link,
                              "refused link '" + archive::printable_name(counted.longest_link_name)
                                  + "': target too long");
    }
    const auto mebibytes = [](std::uint64_t bytes) {
        return std::to_string(bytes / (1 << 20) + (bytes % (1 << 20) != 0)) + " MiB";
    };
    if (counted.declared_memory > archive::kMaxDecoderMemory) {
        throw extract_failure(failure_kind::over_limit,
                              "archive needs too much memory to decode: "
                                  + mebibytes(counted.declared_memory) + ", at most "
                                  + mebibytes(archive::kMaxDecoderMemory));
    }
    // BCJ2's side streams are parts of the data they make: larger, they are memory held for
    // nothing.
    if (counted.side_streams > archive::packed_need(counted.side_streams_output)) {
        throw extract_failure(failure_kind::over_limit,
                              "archive needs too much memory to decode: side streams of "
                                  + std::to_string(counted.side_streams) + " bytes for "
                                  + std::to_string(counted.side_streams_output)
                                  + " bytes of data");
    }
    if (counted.total_size > archive::kMaxTotalSize)
        throw extract_failure(failure_kind::over_limit, "archive expands beyond the size limit");
    struct stat info {};
    if (::stat(archive_path.c_str(), &info) != 0)
        return; // the readers have opened it; a vanished file fails there
    const std::string ratio =
        archive::ratio_refusal(counted.total_size, static_cast<std::uint64_t>(info.st_size));
    if (!ratio.empty())
        throw extract_failure(failure_kind::over_limit, ratio);
}

// What a libarchive call needs besides the reader: where the bytes come from, and where the
// entry's data lie in their folder.
struct entry_reading
{
    seven_zip_source &source;
    archive::entry_span span;
};

// Asks `delegate` between blocks while the entry's declared size is not reached yet
// (throws extract_cancelled).
void write_entry_data(struct archive *reader, const entry_reading &reading,
                      struct archive_entry *entry, const std::string &name,
                      archive::output_file &file, std::uint64_t &budget,
                      archive::ExtractDelegate &delegate)
{
    const la_int64_t declared = archive_entry_size(entry);
    const void *block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    std::uint64_t received = 0;
    reading.source.delivered(reading.span.folder, reading.span.offset);
    while (next_data_block(reader, reading.source, &block, &size, &offset, name)) {
        if (size > budget)
            throw extract_failure(failure_kind::over_limit, "archive expands beyond its limits");
        budget -= size;
        received += size;
        reading.source.delivered(reading.span.folder, reading.span.offset + received);
        file.seek_to(static_cast<std::size_t>(offset));
        file.write(block, size);
        if (offset + static_cast<la_int64_t>(size) < declared)
            archive::stop_if_cancelled(delegate);
    }
}

void extract_entry(struct archive *reader, const entry_reading &reading,
                   struct archive_entry *entry, archive::output_tree &tree, std::uint64_t &budget,
                   archive::ExtractDelegate &delegate)
{
    const std::string name = entry_name(entry);
    const archive::entry_path path = archive::parse_entry_name(name);
    // Some packers store the permission bits alone, with no file type (libarchive hands
    // those over with type 0); 7-Zip gives what it packs from its standard input the type
    // of the pipe it read, with the data. Both are files.
    unsigned type = archive_entry_filetype(entry);
    if (type == 0 || (type == AE_IFIFO && reading.span.folder != archive::entry_span::kNoData))
        type = AE_IFREG;
    archive::check_entry_type(type, name);
    switch (type) {
    case AE_IFDIR:
        tree.make_directory(path);
        return;
    case AE_IFLNK: {
        const char *target = archive_entry_symlink_utf8(entry);
        if (!target)
            target = archive_entry_symlink(entry);
        tree.make_link(path, target ? target : "");
        return;
    }
    case AE_IFREG: {
        archive::output_file file = tree.create_file(path);
        write_entry_data(reader, reading, entry, name, file, budget, delegate);
        file.commit(archive_entry_perm(entry));
        return;
    }
    }
}

int extract_all(archive::ExtractDelegate &delegate, const std::string &archive_path,
                const std::string &output_directory)
{
    const utf8_thread_locale locale;
    const auto census = count_entries(delegate, archive_path);
    if (!census)
        return decode_code::cancelled;
    const archive::archive_census &counted = *census;
    check_limits(counted, archive_path);

    archive::output_tree tree(output_directory);
    seven_zip_source source(archive_path, counted, delegate);
    const reader_ptr reader = open_archive(source);
    // The header's sizes bound the decoded bytes; the budget holds the decoder to them.
    std::uint64_t budget = counted.total_size;
    struct archive_entry *entry = nullptr;
    // The count only scales progress: the walk goes by the entries the reader finds.
    for (std::uint64_t done = 1; next_header(reader.get(), source, &entry); ++done) {
        if (done > archive::kMaxEntries || done > counted.spans.size())
            throw extract_failure(failure_kind::over_limit, "too many entries in archive");
        const archive::entry_span &span = counted.spans[done - 1];
        // libarchive has read a link's data with its header.
        if (span.link)
            source.delivered(span.folder, span.offset + span.size);
        extract_entry(reader.get(), {source, span}, entry, tree, budget, delegate);
        const double share = static_cast<double>(std::min(done, counted.entries));
        delegate.progress(share * 100.0 / static_cast<double>(counted.entries));
        if (delegate.isCancelled())
            return decode_code::cancelled;
    }
    return decode_code::done;
}

} // namespace

int decode(DecodeDelegate &delegate, const std::string &archive_path,
           const std::string &output_directory)
{
    try {
        return extract_all(delegate, archive_path, output_directory);
    } catch (const archive::extract_cancelled &) {
        return decode_code::cancelled;
    } catch (const extract_failure &failure) {
        delegate.error(failure.what());
        return code_for(failure.kind());
    } catch (const std::bad_alloc &) {
        throw;
    } catch (const std::exception &e) {
        delegate.error(e.what());
        return decode_code::file_system_error;
    }
}

} // namespace vantel::lzmacxx
