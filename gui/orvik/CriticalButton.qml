import QtQuick 2.15
import vantel.gui 1.0 as Gui
import "." as Kit

Kit.PrimaryButton {
    backgroundColor: Gui.Theme.palette.errorColor
    buttonHoveredColor: Gui.Theme.palette.criticalButtonHoveredColor
    buttonPressedColor: Gui.Theme.palette.criticalButtonPressedColor
}
