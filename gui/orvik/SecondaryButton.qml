import QtQuick 2.15
import vantel.gui 1.0 as Gui
import "." as Kit

Kit.PrimaryButton {
    backgroundColor: Gui.Theme.palette.lightGrayBaseColor !== undefined ? Gui.Theme.palette.lightGrayBaseColor : "#eeeeee"
    buttonHoveredColor: Gui.Theme.palette.grayBaseColor !== undefined ? Gui.Theme.palette.grayBaseColor : "#e0e0e0"
    buttonPressedColor: buttonHoveredColor
    textColor: Gui.Theme.palette.textColor
    textDisabledOpacity: Gui.Theme.palette.disabledOpacity
}
