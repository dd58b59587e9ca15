import QtQuick 2.15
import vantel.gui 1.0 as Gui

// The family palette: the gui module's, which declares every colour, with the family's own
// highlight, borders and status shade.
Gui.Palette {
    readonly property bool __macOS: Qt.platform.os === "osx"

    highlightColor: __macOS ? "#3C77D4" : system.highlight
    highlightedTextColor: __macOS ? "#FFFFFF" : system.highlightedText
    alternateBaseColor: __macOS ? mix(textColor, baseColor, 0.039) : system.alternateBase
    borderColor: Qt.darker(baseColor, 1.07)
    statusTextShadeColor: "#F6F6F6"
}
