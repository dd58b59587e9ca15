// Test support for the media tests: paths of the generated clips and what ffprobe reports about
// them, so tests compare with FFmpeg's own view instead of hard-coded numbers.
#pragma once

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/test_support.h"

extern "C" {
#include <libavutil/avutil.h>
}

namespace vantel {
namespace test {

// A clip file name as a test-case name: every character that is not a letter or digit becomes "_".
inline std::string case_name(std::string name) {
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// A clip made by make_test_media.sh.
inline std::string media_path(const std::string& name) {
    return std::string(SONVEX_TEST_DATA_DIR) + "/media/" + name;
}

// A scratch folder inside the build tree for files a test writes itself.
inline std::string scratch_path(const std::string& name) {
    return std::string(SONVEX_TEST_DATA_DIR) + "/scratch_" + name;
}

using testing_support::run_command;
using testing_support::shell_quote;

// FFmpeg's media type number for ffprobe's codec_type text; -1 when unknown.
inline int media_type_of(const std::string& name) {
    for (int type = AVMEDIA_TYPE_VIDEO; type < AVMEDIA_TYPE_NB; ++type)
        if (const char* known = av_get_media_type_string(static_cast<AVMediaType>(type));
            known && name == known)
            return type;
    return -1;
}

inline AVRational rational_of(const std::string& text) {
    AVRational value{0, 1};
    if (std::sscanf(text.c_str(), "%d/%d", &value.num, &value.den) != 2)
        throw std::runtime_error("not a rational: " + text);
    return value;
}

struct probed_stream {
    int index = 0;
    int media_type = -1;
    AVRational time_base{0, 1};
    std::optional<std::int64_t> duration;  // in time_base units, when the stream tells
    std::int64_t packets = 0;               // read to the end
};

struct probed_file {
    std::string format_name;
    std::optional<std::int64_t> duration;  // microseconds
    std::vector<probed_stream> streams;
};

// ffprobe's description of `path`, with every packet counted.
inline probed_file probe_file(const std::string& path) {
    const auto json = testing_support::ffprobe_json(
        path, "-count_packets -show_entries "
              "stream=index,codec_type,time_base,duration_ts,nb_read_packets:format=format_name,"
              "duration");
    if (json.is_discarded() || json.is_null())
        throw std::runtime_error("ffprobe cannot read " + path);
    probed_file file;
    const auto& format = json.at("format");
    file.format_name = format.at("format_name").get<std::string>();
    if (format.contains("duration"))
        file.duration = std::llround(std::stod(format.at("duration").get<std::string>()) * 1e6);
    for (const auto& entry : json.at("streams")) {
        probed_stream stream;
        stream.index = entry.at("index").get<int>();
        stream.media_type = media_type_of(entry.value("codec_type", ""));
        stream.time_base = rational_of(entry.at("time_base").get<std::string>());
        if (entry.contains("duration_ts"))
            stream.duration = entry.at("duration_ts").get<std::int64_t>();
        stream.packets = std::stoll(entry.at("nb_read_packets").get<std::string>());
        file.streams.push_back(stream);
    }
    return file;
}

// Presentation timestamps of the key-frame packets of one stream, in file order.
inline std::vector<std::int64_t> probe_key_frames(const std::string& path, int stream) {
    std::istringstream lines(run_command(
        "ffprobe -v error -select_streams " + std::to_string(stream) +
        " -show_entries packet=pts,flags -of csv=p=0 " + shell_quote(path)));
    std::vector<std::int64_t> key_frames;
    for (std::string line; std::getline(lines, line);) {
        const auto comma = line.find(',');
        if (comma == std::string::npos || line.compare(0, comma, "N/A") == 0)
            continue;
        if (line.size() > comma + 1 && line[comma + 1] == 'K')
            key_frames.push_back(std::stoll(line.substr(0, comma)));
    }
    return key_frames;
}

}  // namespace test
}  // namespace vantel
