#include "ffmpeg/convert/part_file.h"

#include <cstdio>
#include <utility>

#include <boost/log/trivial.hpp>

#include "util/file_utils.h"

namespace vantel {
namespace media {

part_file::part_file(std::string target)
    : target_(std::move(target)), path_(MakePartFilePath(target_).string()) {}

part_file::~part_file() {
    if (!committed_)
        std::remove(path_.c_str());
}

bool part_file::commit() {
    if (std::rename(path_.c_str(), target_.c_str()) != 0) {
        BOOST_LOG_TRIVIAL(warning) << "Cannot move '" << path_ << "' to '" << target_ << "'";
        return false;
    }
    committed_ = true;
    return true;
}

}  // namespace media
}  // namespace vantel
