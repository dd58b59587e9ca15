import QtQuick 2.15
import vantel.gui 1.0 as Gui

// The house palette: the generic one, which declares every colour, with the kit's greys in the
// roles of the borders, hovers and secondary texts.
Gui.Palette {
    textSecondaryColor: mediumGrayBaseColor
    borderColor: grayBaseColor
    listHoveredColor: grayBaseColor
    placeholderColor: grayBaseColor
    delimiterColor: borderColor
    hoveredColor: lightGrayBaseColor
    listPressedColor: mediumGrayBaseColorWithAlpha
    errorColor: redColor
}
