#include "seven_zip_files.h"

#include <boost/locale/encoding_utf.hpp>

#include <algorithm>
#include <string>

#include <sys/stat.h>

namespace vantel::archive::seven_zip {

namespace {

// libarchive's own bound on where a property kept elsewhere may be.
constexpr std::uint64_t kMaxExternalIndex = 100000000;

// The file list, each property read by what it holds, as libarchive reads it.
struct file_list
{
    std::uint64_t count = 0;
    std::vector<bool> without_data; // empty: every entry has data
    std::vector<bool> empty_file; // per entry without data: a file, not a folder
    std::vector<std::uint32_t> attributes;
    // Each entry's name, UTF-16LE, in the header's bytes.
    std::vector<std::pair<const std::uint8_t *, std::size_t>> names;
};

void read_times(byte_reader &reader, std::uint64_t count)
{
    const bool all_defined = reader.byte() != 0;
    const std::vector<bool> defined = all_defined
        ? std::vector<bool>(static_cast<std::size_t>(count), true)
        : read_flags(reader, count);
    // Times kept elsewhere: libarchive reads where they would be in any case.
    if (reader.byte() != 0 && reader.number() > kMaxExternalIndex)
        throw damaged{"times kept beyond the file"};
    for (const bool is_defined : defined) {
        if (is_defined)
            reader.skip(8);
    }
}

void read_names(byte_reader &reader, std::uint64_t size, file_list &files)
{
    reader.byte(); // names kept elsewhere: libarchive reads them here all the same
    if (size == 0 || (size - 1) % 2 != 0 || (size - 1) / 4 < files.count)
        throw damaged{"names cut short"};
    const std::uint64_t length = size - 1;
    const std::uint8_t *bytes = reader.take(length);
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < files.count; ++i) {
        const std::size_t start = at;
        while (at + 1 < length && (bytes[at] != 0 || bytes[at + 1] != 0))
            at += 2;
        if (at + 1 >= length)
            throw damaged{"name without its end"};
        files.names.emplace_back(bytes + start, at - start);
        at += 2;
    }
}

// libarchive takes the byte after "all defined" for the "kept elsewhere" flag, where 7-Zip
// writes it after the defined flags.
void read_attributes(byte_reader &reader, file_list &files)
{
    const bool all_defined = reader.byte() != 0;
    reader.byte();
    const std::vector<bool> defined = all_defined
        ? std::vector<bool>(static_cast<std::size_t>(files.count), true)
        : read_flags(reader, files.count);
    files.attributes.assign(static_cast<std::size_t>(files.count), 0);
    for (std::size_t i = 0; i < defined.size(); ++i) {
        if (defined[i])
            files.attributes[i] = static_cast<std::uint32_t>(little_endian(reader.take(4), 4));
    }
}

// Not skipped by the size each property declares: a size that disagrees would show
// libarchive another list than this.
file_list read_file_list(byte_reader &reader, std::uint64_t count)
{
    file_list files;
    files.count = count;
    std::uint64_t without_data = 0;
    bool seen_without_data = false;
    bool seen_empty_file = false;
    bool seen_anti = false;
    for (std::uint8_t type = reader.byte(); type != kEnd; type = reader.byte()) {
        const std::uint64_t size = reader.number();
        if (size > reader.remaining())
            throw damaged{"file property beyond the header"};
        switch (type) {
        case kEmptyStream:
            if (seen_without_data)
                throw damaged{"entries without data listed twice"};
            seen_without_data = true;
            files.without_data = read_flags(reader, count);
            without_data = static_cast<std::uint64_t>(
                std::count(files.without_data.begin(), files.without_data.end(), true));
            break;
        case kEmptyFile:
        case kAnti:
            if (without_data == 0) {
                reader.skip(size);
                break;
            }
            if (type == kEmptyFile) {
                if (seen_empty_file)
                    throw damaged{"empty files listed twice"};
                seen_empty_file = true;
                files.empty_file = read_flags(reader, without_data);
            } else {
                if (seen_anti)
                    throw damaged{"deletions listed twice"};
                seen_anti = true;
                read_flags(reader, without_data);
            }
            break;
        case kCreationTime:
        case kAccessTime:
        case kModificationTime:
            read_times(reader, count);
            break;
        case kName:
            if (!files.names.empty())
                throw damaged{"names listed twice"};
            read_names(reader, size, files);
            break;
        case kAttributes:
            if (!files.attributes.empty())
                throw damaged{"attributes listed twice"};
            read_attributes(reader, files);
            break;
        default:
            reader.skip(size);
            break;
        }
    }
    return files;
}

std::string utf8_name(const std::pair<const std::uint8_t *, std::size_t> &name)
{
    std::u16string text;
    for (std::size_t i = 0; i + 1 < name.second; i += 2)
        text.push_back(static_cast<char16_t>(name.first[i] | (name.first[i + 1] << 8)));
    return boost::locale::conv::utf_to_utf<char>(text);
}

// What each entry becomes, by libarchive's rules: an entry with data takes the next stream,
// and its type from the upper half of its attributes (a file without one); an entry without
// data is a folder unless it is flagged an empty file, whatever its attributes say.
void take_census(const file_list &files, const stream_list &streams, archive_census &census)
{
    std::size_t stream = 0;
    std::size_t without_data = 0;
    census.spans.assign(static_cast<std::size_t>(files.count), entry_span{});
    for (std::size_t i = 0; i < files.count; ++i) {
        unsigned mode = files.attributes.empty() ? 0 : files.attributes[i] >> 16;
        std::uint64_t size = 0;
        if (files.without_data.empty() || !files.without_data[i]) {
            if (stream >= streams.sizes.size() || stream >= streams.folders.size())
                throw damaged{"more entries with data than streams"};
            census.spans[i].folder = streams.folders[stream];
            census.spans[i].offset = streams.offsets[stream];
            census.spans[i].link = (mode & S_IFMT) == S_IFLNK;
            size = streams.sizes[stream++];
            census.spans[i].size = size;
        } else {
            const bool folder = files.empty_file.empty() || !files.empty_file[without_data++];
            if (mode == 0)
                mode = folder ? S_IFDIR : S_IFREG;
            else if (folder)
                mode = (mode & ~S_IFMT) | S_IFDIR;
        }
        if ((mode & S_IFMT) != S_IFDIR)
            ++census.files;
        if ((mode & S_IFMT) == S_IFLNK && size > census.longest_link) {
            census.longest_link = size;
            census.longest_link_name = i < files.names.size() ? utf8_name(files.names[i]) : "";
        }
    }
}

} // namespace

void count_files(byte_reader &reader, std::uint64_t count, const stream_list &streams,
                 archive_census &census)
{
    take_census(read_file_list(reader, count), streams, census);
}

} // namespace vantel::archive::seven_zip
