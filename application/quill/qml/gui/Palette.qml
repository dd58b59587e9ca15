import QtQuick 2.15
import vantel.gui 1.0 as Gui

// The family palette: the gui module's, filled from the system palette, with a few colours of
// its own.
Gui.Palette {
    readonly property bool __macOS: Qt.platform.os === "osx"

    windowColor: system.window
    textColor: system.windowText
    baseColor: system.base
    highlightColor: __macOS ? "#3C77D4" : system.highlight
    highlightedTextColor: __macOS ? "#FFFFFF" : system.highlightedText
    alternateBaseColor: __macOS ? mix(textColor, baseColor, 0.039) : system.alternateBase
    alternateTextColor: mix(textColor, baseColor, 0.4)
    delimiterColor: alpha(system.windowText, 0.18)
    borderColor: Qt.darker(baseColor, 1.07)
    linkColor: "#4090db"
    linkHoverColor: "#125688"
    linkPressedColor: "#9fc7ed"

    property color alternateBaseLightColor: mix(textColor, baseColor, 0.0196)
    property color alternateTextColorWithAlpha: alpha(system.windowText, 0.68)
    readonly property color delimiterInvertedColor: "#FFF"
    readonly property color overlayTextColor: "#FFF"
    readonly property color overlayWindowColor: Qt.rgba(0, 0, 0, 0.65)
    readonly property color statusTextColor: "#7F7F7F"
    readonly property color statusTextShadeColor: "#F6F6F6"
    readonly property color dangerColor: "#ff2b00"
    readonly property color successColor: "#4bc70c"
    readonly property color warningColor: "#ffcb00"
}
