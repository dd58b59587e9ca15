import QtQuick 2.15
import vantel.base 1.0 as Base

// Every colour the controls and the control kit draw with, declared here once, from the system
// palette unless fixed. A theme's palette derives from this one and only sets values (the
// kit's Palette, the family's), so every control finds every colour under any theme.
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

    // The grey scale, drawn between the text and the base colour.
    property color darkGrayBaseColor: "#50565B"
    property color mediumGrayBaseColor: mix(grayBaseColor, textColor, 0.601)
    property color mediumGrayBaseColorWithAlpha: alpha(mediumGrayBaseColor, 0.4)
    property color grayBaseColor: mix(textColor, baseColor, 0.089)
    property color lightGrayBaseColor: mix(grayBaseColor, baseColor, 0.4)
    property color alternateBaseLightColor: mix(textColor, baseColor, 0.0196)
    property color alternateTextColorWithAlpha: alpha(system.windowText, 0.68)

    // Button states darken the base colour by a soft-light blend with the dark grey: fully when
    // pressed, at 60 % when hovered.
    property color buttonHoveredColor: Base.Graphics.softLightBlend(primaryColor,
                                                                    alpha(darkGrayBaseColor, 0.6))
    property color buttonPressedColor: Base.Graphics.softLightBlend(primaryColor, darkGrayBaseColor)
    property color criticalButtonHoveredColor: "#E33F1B"
    property color criticalButtonPressedColor: "#C93818"
    property color redColor: "#FC461E"

    property color popupTextColor: darkTheme ? whiteBaseColor : darkGrayBaseColor
    property color popupBackgroundColor: darkTheme ? "#3B3B3B" : lightBaseColor
    property color statusTextShadeColor: lightGrayBaseColor
    readonly property color statusTextColor: "#7F7F7F"
    readonly property color delimiterInvertedColor: "#FFF"
    readonly property color overlayWindowColor: Qt.rgba(0, 0, 0, 0.65)
    readonly property color overlayTextColor: "#FFF"
    readonly property color dangerColor: "#ff2b00"
    readonly property color successColor: "#4bc70c"
    readonly property color warningColor: "#ffcb00"
}
