import QtQuick 2.15
import vantel.gui 1.0 as Gui

// The house palette over the generic one.
Gui.Palette {
    function softLight(a, b) {
        function channel(x, y) {
            return y <= 0.5 ? x - (1 - 2 * y) * x * (1 - x)
                            : x + (2 * y - 1) * ((x <= 0.25 ? ((16 * x - 12) * x + 4) * x : Math.sqrt(x)) - x)
        }
        var r = channel(a.r, b.r), g = channel(a.g, b.g), bl = channel(a.b, b.b)
        return mix(a, Qt.rgba(r, g, bl, 1), b.a)
    }

    textSecondaryColor: mediumGrayBaseColor
    borderColor: grayBaseColor
    listHoveredColor: grayBaseColor
    placeholderColor: grayBaseColor
    delimiterColor: borderColor
    hoveredColor: lightGrayBaseColor
    listPressedColor: mediumGrayBaseColorWithAlpha
    errorColor: redColor

    property color buttonHoveredColor: softLight(primaryColor, alpha(darkGrayBaseColor, 0.6))
    property color buttonPressedColor: softLight(primaryColor, darkGrayBaseColor)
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
}
