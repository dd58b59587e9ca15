import QtQuick 2.15
import QtQuick.Templates 2.15 as T
import vantel.gui 1.0 as Gui

// A text link with an optional icon; underlined while hovered or pressed.
T.Button {
    id: root

    property url iconSource: ""
    property color color: Gui.Theme.palette.primaryColor
    property int elide: Text.ElideNone
    property int wrapMode: Text.NoWrap
    property int lineHeightMode: Text.ProportionalHeight
    property real lineHeight: 1
    property color pressedColor: Gui.Theme.palette.buttonPressedColor
    readonly property color __textColor: !enabled ? Gui.Theme.palette.mediumGrayBaseColor
                                                  : pressed ? pressedColor : color

    hoverEnabled: true
    padding: 0
    font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
    opacity: enabled ? 1 : Gui.Theme.palette.disabledOpacity
    implicitWidth: content.implicitWidth
    implicitHeight: content.implicitHeight + 1

    contentItem: Item {
        Row {
            id: content
            anchors.centerIn: parent
            spacing: icon.visible ? 12 : 0
            Gui.ColoredImage {
                id: icon
                source: root.iconSource
                color: root.__textColor
                visible: status === Image.Ready
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: label
                text: root.text
                font: root.font
                color: root.__textColor
                elide: root.elide
                wrapMode: root.wrapMode
                lineHeightMode: root.lineHeightMode
                lineHeight: root.lineHeight
                Rectangle {
                    objectName: "underline"
                    anchors.top: parent.bottom
                    width: parent.width
                    height: 1
                    color: root.__textColor
                    opacity: 0.5
                    visible: root.hovered || root.pressed
                }
            }
        }
    }

    // Reached with the keyboard: Space follows the link.
    FocusRing {
        itemRadius: 2
        visible: root.visualFocus
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        cursorShape: Qt.PointingHandCursor
    }
}
