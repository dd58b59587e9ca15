import QtQuick 2.15
import vantel.gui 1.0 as Gui
import "." as Kit

Kit.PrimaryButton {
    backgroundColor: Gui.Theme.palette.lightGrayBaseColor
    buttonHoveredColor: Gui.Theme.palette.grayBaseColor
    buttonPressedColor: buttonHoveredColor
    textColor: Gui.Theme.palette.textColor
    textDisabledOpacity: Gui.Theme.palette.disabledOpacity
}
