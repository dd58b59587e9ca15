#pragma once

#include <QObject>

namespace ViewModel {

// The formats and qualities a conversion can write, apart from the settings view model so that
// what only carries a choice (OutputSettings, the converter's request) needs not the settings.
// Settings derives from it: the enumerators read as Settings::MP3Format in C++ and
// SettingsViewModel.MP3Format in QML.
struct OutputFormat
{
    Q_GADGET
public:
    // Row i of each of the settings' lists stands for the enumerator of value i.
    enum Format { MP3Format = 0, M4AFormat = 1, OGGFormat = 2 };
    Q_ENUM(Format)
    enum Quality { OriginalQuality = 0, HighQuality = 1, MediumQuality = 2, LowQuality = 3 };
    Q_ENUM(Quality)
};

} // namespace ViewModel
