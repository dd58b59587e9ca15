#pragma once

#include "application/outputformat.h"
#include "media/media_settings.h"

#include <QString>

namespace ViewModel {

// The output choices a conversion starts with: folder, format and quality. The settings view
// model fills one per new item; an item keeps its copy, so a later change of the settings
// does not move a conversion that has started.
class OutputSettings
{
public:
    QString path;
    OutputFormat::Format format = OutputFormat::MP3Format;
    OutputFormat::Quality quality = OutputFormat::OriginalQuality;

    // `folder` as an absolute, clean path: a leading "~" (alone or before "/") becomes the
    // home folder. "" for an empty or relative folder, so that nothing is ever written below
    // the working directory. Any thread.
    [[nodiscard]] static QString absoluteFolder(const QString &folder);
};

// What one format and quality ask of the converter, and how the item shows them.
struct ConverterRequest
{
    vantel::media_settings_ptr options; // "preset", the bit-rate option and "embed-cover"
    QString extension;                  // with its dot: ".mp3"
    QString qualityText;                // "MP3", or "MP3 · 320k" for a fixed bit rate
};

// A new option map each call; unknown enumerator values fall back to MP3 and the source's
// own bit rate. Any thread.
[[nodiscard]] ConverterRequest converterRequest(OutputFormat::Format format,
                                                OutputFormat::Quality quality);

} // namespace ViewModel
