import QtQuick 2.15

// Colours of the controls, from the system palette unless fixed.
QtObject {
    id: root

    // Blends `a` into `b` with weight t: t = 1 gives `a`, t = 0 gives `b`.
    function mix(a, b, t) {
        return Qt.rgba(a.r * t + b.r * (1 - t), a.g * t + b.g * (1 - t),
                       a.b * t + b.b * (1 - t), a.a * t + b.a * (1 - t))
    }
    function alpha(c, a) {
        return Qt.rgba(c.r, c.g, c.b, a)
    }

    readonly property SystemPalette system: SystemPalette { colorGroup: SystemPalette.Active }

    property color primaryColor: system.base
    property color baseColor: system.base
    property color lightBaseColor: system.base
    property color mutedBaseColor: darkTheme ? baseColor : "#f7f7f8"
    property color alternateBaseColor: system.alternateBase
    property color windowColor: system.window
    property color placeholderColor: system.window
    property color whiteBaseColor: "#FFFFFF"
    property color blackBaseColor: "#000000"
    property color grayFixedBaseColor: "#e9e9e9"
    property color lightGrayFixedBaseColor: "#f6f6f6"
    property color textColor: system.windowText
    property color textSecondaryColor: system.windowText
    property color textSelectionColor: "#ffffff"
    property color alternateTextColor: mix(textColor, baseColor, 0.4)
    property color highlightedTextColor: system.highlightedText
    property color highlightColor: system.highlight
    property color disabledColor: mix(lightBaseColor, borderColor, 0.5)
    property color hoveredColor: mix(textColor, baseColor, 0.032)
    property color focusColor: mix(textColor, baseColor, 0.032)
    property color listHoveredColor: system.midlight
    property color listPressedColor: system.midlight
    property color borderColor: system.midlight
    property color delimiterColor: alpha(system.windowText, 0.18)
    property color errorColor: "#FC461E"
    property color fadeLightColor: "#36384A"
    property color linkColor: "#4090db"
    property color linkHoverColor: "#125688"
    property color linkPressedColor: "#9fc7ed"
    property bool darkTheme: !Qt.colorEqual(baseColor, "#ffffff")
    property real disabledOpacity: 0.4
    property real disabledLightOpacity: darkTheme ? disabledOpacity : 0.8
    readonly property real iconOpacity: 0.6
}
