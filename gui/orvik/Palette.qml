import QtQuick 2.15
import vantel.base 1.0 as Base
import vantel.gui 1.0 as Gui

// The house palette over the generic one. Button states darken the base colour by a soft-light
// blend with the dark grey: fully when pressed, at 60 % when hovered.
Gui.Palette {
    textSecondaryColor: mediumGrayBaseColor
    borderColor: grayBaseColor
    listHoveredColor: grayBaseColor
    placeholderColor: grayBaseColor
    delimiterColor: borderColor
    hoveredColor: lightGrayBaseColor
    listPressedColor: mediumGrayBaseColorWithAlpha
    errorColor: redColor

    property color buttonHoveredColor: Base.Graphics.softLightBlend(primaryColor,
                                                                    alpha(darkGrayBaseColor, 0.6))
    property color buttonPressedColor: Base.Graphics.softLightBlend(primaryColor, darkGrayBaseColor)
    property color criticalButtonHoveredColor: "#E33F1B"
    property color criticalButtonPressedColor: "#C93818"
    property color popupTextColor: darkTheme ? whiteBaseColor : darkGrayBaseColor
    property color darkGrayBaseColor: "#50565B"
    property color mediumGrayBaseColor: mix(grayBaseColor, textColor, 0.601)
    property color mediumGrayBaseColorWithAlpha: alpha(mediumGrayBaseColor, 0.4)
    property color grayBaseColor: mix(textColor, baseColor, 0.089)
    property color lightGrayBaseColor: mix(grayBaseColor, baseColor, 0.4)
    property color redColor: "#FC461E"
    property color popupBackgroundColor: darkTheme ? "#3B3B3B" : lightBaseColor
    property color alternateBaseLightColor: mix(textColor, baseColor, 0.0196)
    property color alternateTextColorWithAlpha: alpha(system.windowText, 0.68)
    readonly property color delimiterInvertedColor: "#FFF"
    readonly property color overlayWindowColor: Qt.rgba(0, 0, 0, 0.65)
    readonly property color overlayTextColor: "#FFF"
    readonly property color statusTextColor: "#7F7F7F"
    readonly property color statusTextShadeColor: lightGrayBaseColor
    readonly property color dangerColor: "#ff2b00"
    readonly property color successColor: "#4bc70c"
    readonly property color warningColor: "#ffcb00"
}
