/*
 * Turns the folder setting into an absolute path and maps a format and quality to the converter's
 * options and the item's quality label; both read only their arguments, the home folder and the
 * SDK's preset table.
 */
#include "application/outputsettings.h"

#include "ffmpeg/convert/convert_presets.h"
#include "media/setting_keys.h"

#include <QDir>

namespace ViewModel {

QString OutputSettings::absoluteFolder(const QString &folder)
{
    QString expanded = folder;
    // Only a bare "~" or "~/..." expands, so "~/Music" becomes the home path plus "/Music";
    // "~user" stays as written, is relative and so yields "".
    if (expanded == QLatin1String("~") || expanded.startsWith(QLatin1String("~/")))
        expanded.replace(0, 1, QDir::homePath());
    if (expanded.isEmpty() || QDir::isRelativePath(expanded))
        return {};
    return QDir::cleanPath(expanded);
}

ConverterRequest converterRequest(OutputFormat::Format format, OutputFormat::Quality quality)
{
    // The preset's name and extension are the SDK's; only the label shown is ours.
    struct FormatRow
    {
        vantel::media::preset_id preset;
        const char *label;
    };
    // MP3 is the starting row, so any format value other than M4A or OGG maps to MP3.
    FormatRow row{vantel::media::preset_mp3, "MP3"};
    if (format == OutputFormat::M4AFormat)
        row = {vantel::media::preset_m4a, "M4A"};
    else if (format == OutputFormat::OGGFormat)
        row = {vantel::media::preset_ogg, "OGG"};
    const vantel::media::preset_row &preset = vantel::media::preset_defaults(row.preset);

    // Bits per second; the label shows them in kilobits.
    int bitRate = 0;
    // OriginalQuality and unknown values leave bitRate at 0, which picks the same-bit-rate option
    // below instead of a fixed one.
    switch (quality) {
    case OutputFormat::HighQuality:
        bitRate = 320000;
        break;
    case OutputFormat::MediumQuality:
        bitRate = 256000;
        break;
    case OutputFormat::LowQuality:
        bitRate = 128000;
        break;
    default:
        break;
    }

    ConverterRequest request;
    request.options = vantel::media_settings::create();
    request.options->set(vantel::setting_keys::preset, preset.name);
    request.extension = QString::fromLatin1(preset.extension);
    request.qualityText = QString::fromLatin1(row.label);
    if (bitRate > 0) {
        request.options->set(vantel::setting_keys::audio_bitrate, bitRate);
        // 320000 gives "MP3 · 320k"; the division is integral, so 128000 shows "128k".
        request.qualityText += QStringLiteral(" \u00B7 %1k").arg(bitRate / 1000);
    } else {
        request.options->set(vantel::setting_keys::same_audio_bitrate, "1");
    }
    request.options->set(vantel::setting_keys::embed_cover, "1");
    return request;
}

} // namespace ViewModel
