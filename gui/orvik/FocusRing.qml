import QtQuick 2.15
import vantel.gui 1.0 as Gui

// The ring round an item that the keyboard reached: it fills its parent, 3 px outside it.
// The owner binds `visible` to its keyboard focus and `itemRadius` to its own corners.
Rectangle {
    property real itemRadius: 0

    objectName: "focusRing"
    anchors.fill: parent
    anchors.margins: -3
    radius: itemRadius + 3
    color: "transparent"
    border.width: 2
    border.color: Gui.Theme.palette.primaryColor
}
