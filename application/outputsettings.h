#pragma once

#include "media/media_settings.h"

#include <QObject>
#include <QString>

namespace ViewModel {

// The output choices a conversion starts with: folder, format and quality. The settings view
// model fills one per new item; an item keeps its copy, so a later change of the settings
// does not move a conversion that has started.
class OutputSettings
{
    Q_GADGET
public:
    enum Format { MP3Format = 0, M4AFormat = 1, OGGFormat = 2 };
    Q_ENUM(Format)
    enum Quality { OriginalQuality = 0, HighQuality = 1, MediumQuality = 2, LowQuality = 3 };
    Q_ENUM(Quality)

    QString path;
    Format format = MP3Format;
    Quality quality = OriginalQuality;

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
[[nodiscard]] ConverterRequest converterRequest(OutputSettings::Format format,
                                                OutputSettings::Quality quality);

} // namespace ViewModel
