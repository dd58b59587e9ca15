import QtQuick 2.15
import QtTest 1.15
import vantel.application 1.0

// The Preferences view picks rows by the view model's enumerations.
TestCase {
    name: "SettingsViewModel"

    function test_enumerationsNameTheRows_data() {
        return [
            { tag: "MP3", list: "formatList", value: SettingsViewModel.MP3Format, label: "MP3" },
            { tag: "M4A", list: "formatList", value: SettingsViewModel.M4AFormat, label: "M4A" },
            { tag: "OGG", list: "formatList", value: SettingsViewModel.OGGFormat, label: "OGG" },
            { tag: "original", list: "qualityList", value: SettingsViewModel.OriginalQuality,
              label: "Original" },
            { tag: "high", list: "qualityList", value: SettingsViewModel.HighQuality,
              label: "High · 320 kbps" },
            { tag: "medium", list: "qualityList", value: SettingsViewModel.MediumQuality,
              label: "Medium · 256 kbps" },
            { tag: "low", list: "qualityList", value: SettingsViewModel.LowQuality,
              label: "Low · 128 kbps" },
        ]
    }

    function test_enumerationsNameTheRows(data) {
        verify(data.value !== undefined, data.tag + " is not known to QML")
        var list = settingsViewModel[data.list]
        list.index = data.value
        compare(list.index, data.value)
        compare(list.list[list.index], data.label)
    }

    // The current choice is the lists' business; the view model's own getters serve the
    // conversion only.
    function test_choiceIsReadThroughTheLists() {
        compare(settingsViewModel.format, undefined)
        compare(settingsViewModel.quality, undefined)
    }
}
