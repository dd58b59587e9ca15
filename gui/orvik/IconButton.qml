import QtQuick 2.15
import vantel.gui 1.1 as Gui

// The house icon button: the generic one on a round background that lights up on hover and
// press.
Rectangle {
    id: root

    property alias iconSource: button.iconSource
    property alias iconWidth: button.iconWidth
    property alias iconHeight: button.iconHeight
    property alias iconRotation: button.iconRotation
    property alias cursorShape: button.cursorShape
    property alias normalColor: button.normalColor
    property alias hoveredColor: button.hoveredColor
    property alias pressedColor: button.pressedColor
    property alias propagateComposedEvents: button.propagateComposedEvents
    property alias containsMouse: button.containsMouse
    property alias containsPress: button.containsPress
    property alias tooltipText: button.tooltipText
    property alias tooltipAlign: button.tooltipAlign
    property alias tooltipVAlign: button.tooltipVAlign
    property bool backgroundVisible: true
    property color backgroundHoveredColor: Gui.Theme.palette.mediumGrayBaseColorWithAlpha
    property color backgroundPressedColor: Gui.Theme.palette.darkGrayBaseColor
    signal clicked(var mouse)

    implicitWidth: button.iconWidth * 1.4
    implicitHeight: button.iconHeight * 1.4
    radius: height / 2
    color: !backgroundVisible ? "transparent"
         : (button.containsPress || backgroundArea.pressed) ? backgroundPressedColor
         : (button.containsMouse || backgroundArea.containsMouse) ? backgroundHoveredColor
         : "transparent"

    MouseArea {
        id: backgroundArea
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: button.cursorShape
        onClicked: root.clicked(mouse)
    }

    Gui.IconButton {
        id: button
        anchors.centerIn: parent
        normalColor: Gui.Theme.palette.textColor
        onClicked: root.clicked(mouse)
    }
}
