#include "application/outputsettings.h"

#include <QDir>

namespace ViewModel {

QString OutputSettings::absoluteFolder(const QString &folder)
{
    QString expanded = folder;
    if (expanded == QLatin1String("~") || expanded.startsWith(QLatin1String("~/")))
        expanded.replace(0, 1, QDir::homePath());
    if (expanded.isEmpty() || QDir::isRelativePath(expanded))
        return {};
    return QDir::cleanPath(expanded);
}

ConverterRequest converterRequest(Settings::Format format, Settings::Quality quality)
{
    struct FormatRow
    {
        const char *preset;
        const char *extension;
        const char *label;
    };
    FormatRow row{"mp3", ".mp3", "MP3"};
    if (format == Settings::M4AFormat)
        row = {"m4a", ".m4a", "M4A"};
    else if (format == Settings::OGGFormat)
        row = {"ogg", ".ogg", "OGG"};

    // Bits per second; the label shows them in kilobits.
    int bitRate = 0;
    switch (quality) {
    case Settings::HighQuality:
        bitRate = 320000;
        break;
    case Settings::MediumQuality:
        bitRate = 256000;
        break;
    case Settings::LowQuality:
        bitRate = 128000;
        break;
    default:
        break;
    }

    ConverterRequest request;
    request.options = vantel::media_settings::create();
    request.options->set("preset", row.preset);
    request.extension = QString::fromLatin1(row.extension);
    request.qualityText = QString::fromLatin1(row.label);
    if (bitRate > 0) {
        request.options->set("audio-bitrate", bitRate);
        request.qualityText += QStringLiteral(" \u00B7 %1k").arg(bitRate / 1000);
    } else {
        request.options->set("same-audio-bitrate", "1");
    }
    request.options->set("embed-cover", "1");
    return request;
}

} // namespace ViewModel
