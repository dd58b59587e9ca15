/*
 * Helpers for writing a container file. They create an output context for a named muxer with a
 * deleter that closes its file, turn metadata settings into container tags, open the output file,
 * and write the trailer and close. writes_file decides at each step whether a muxer has a file to
 * open or close: those flagged AVFMT_NOFILE get none.
 */
#include "ffmpeg/ff_output.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>

#include "media/setting_keys.h"
}

namespace vantel {
namespace media {
namespace {

bool writes_file(const AVFormatContext* context) {
    return !(context->oformat->flags & AVFMT_NOFILE);
}

}  // namespace

std::string container_tag_of(const std::string& key) {
    // This is the prefix's array size minus its terminator, that is, its character count.
    const std::string::size_type prefix = sizeof setting_keys::metadata_prefix - 1;
    if (key.compare(0, prefix, setting_keys::metadata_prefix) != 0)
        return {};
    // When no further ':' follows, find returns npos and substr keeps the rest of the key. For
    // example, "metadata:title:eng" gives "title", and "metadata:title" also gives "title".
    return key.substr(prefix, key.find(':', prefix) - prefix);
}

AVFormatContextPtr create_output_context(const std::string& muxer_name, int& code) {
    // The muxer is looked up by its short name alone.
    const AVOutputFormat* format = av_guess_format(muxer_name.c_str(), nullptr, nullptr);
    if (!format) {
        code = AVERROR_MUXER_NOT_FOUND;
        return {};
    }
    AVFormatContext* context = nullptr;
    code = avformat_alloc_output_context2(&context, format, nullptr, nullptr);
    if (code < 0 || !context) {
        // A reported success with no context is still turned into a failure code, ENOMEM.
        code = code < 0 ? code : AVERROR(ENOMEM);
        return {};
    }
    // avio_closep nulls pb, so a file already closed by finish_output_file is not closed twice.
    return AVFormatContextPtr(context, [](AVFormatContext* c) {
        if (writes_file(c))
            avio_closep(&c->pb);
        avformat_free_context(c);
    });
}

int set_container_tags(AVFormatContext* context, const media_settings& settings) {
    for (const auto& [key, value] : settings) {
        const std::string tag = container_tag_of(key);
        if (tag.empty())
            continue;
        // With flags 0, a tag that is already set is replaced. The first failure stops the loop,
        // and the tags set before it remain.
        const int r = av_dict_set(&context->metadata, tag.c_str(), value.c_str(), 0);
        if (r < 0)
            return r;
    }
    return 0;
}

int open_output_file(AVFormatContext* context, const std::string& path) {
    if (!writes_file(context))
        return 0;
    const std::string url = "file:" + path;
    // Nothing is opened for muxers that write no file; for the rest, the file is opened for
    // writing only.
    return avio_open2(&context->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, nullptr);
}

// The file is closed even when the trailer failed, and both results are reported.
output_close_result finish_output_file(AVFormatContext* context, bool write_trailer) {
    output_close_result result;
    if (write_trailer)
        result.trailer = av_write_trailer(context);
    if (writes_file(context))
        result.close = avio_closep(&context->pb);
    return result;
}

}  // namespace media
}  // namespace vantel
