import QtQuick 2.15

// The first icon button: a coloured icon, lighter while pressed unless a pressed colour is set.
Item {
    id: root
    objectName: "iconButton10"

    property alias iconSource: icon.source
    property color normalColor: "#000000"
    property color hoveredColor: "#116cd6"
    property color pressedColor: "transparent"
    property bool __pressedColorSet: false
    property alias cursorShape: mouseArea.cursorShape
    property alias propagateComposedEvents: mouseArea.propagateComposedEvents
    property alias containsMouse: mouseArea.containsMouse
    property alias containsPress: mouseArea.containsPress
    signal clicked(var mouse)

    onPressedColorChanged: __pressedColorSet = true
    clip: true
    implicitWidth: icon.implicitWidth
    implicitHeight: icon.implicitHeight
    opacity: (!enabled || (mouseArea.pressed && !__pressedColorSet)) ? 0.5 : 1

    ColoredImage {
        id: icon
        anchors.centerIn: parent
        color: mouseArea.pressed && root.__pressedColorSet ? root.pressedColor
             : mouseArea.containsMouse ? root.hoveredColor : root.normalColor
    }
    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            root.clicked(mouse)
            mouse.accepted = !propagateComposedEvents
        }
    }
}
