import QtQuick 2.15
import QtQuick.Controls 1.4 as Classic
import QtQuick.Window 2.15

// A button drawn by the desktop style, with an icon over its text.
Classic.Button {
    id: root

    property string type: ""
    property real normalOpacity: 0.25
    property real hoveredOpacity: 1.0
    property real pressedOpacity: 1.0
    property url hoveredIconSource: ""
    property url pressedIconSource: ""
    property font textFont
    property color textColor: systemPalette.text

    readonly property real __dpr: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1

    activeFocusOnTab: true
    Accessible.name: text
    implicitWidth: content.width + 12
    implicitHeight: content.height + (Qt.platform.os === "osx" ? 7 : 10)
    style: Qt.createComponent("SystemButtonStyle.qml")

    SystemPalette { id: systemPalette }

    Item {
        id: content
        anchors.centerIn: parent
        width: Math.max(icon.visible ? icon.width : 0, label.visible ? label.implicitWidth : 0)
        height: (icon.visible ? icon.height : 0) + (icon.visible && label.visible ? 1 + label.height : 0)
                + (!icon.visible && label.visible ? label.height : 0)

        Image {
            id: icon
            objectName: "systemButtonIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            fillMode: Image.PreserveAspectFit
            antialiasing: true
            opacity: root.enabled ? 1 : 0.5
            visible: root.iconSource.toString() !== ""
            source: root.pressed && root.pressedIconSource.toString() !== "" ? root.pressedIconSource
                  : root.hovered && root.hoveredIconSource.toString() !== "" ? root.hoveredIconSource
                  : root.iconSource
            width: sourceSize.width / root.__dpr
            height: sourceSize.height / root.__dpr
        }
        Text {
            id: label
            anchors.top: icon.visible ? icon.bottom : parent.top
            anchors.topMargin: icon.visible ? 2 : 0
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.text
            font: root.textFont
            color: root.textColor
            visible: text !== ""
        }
    }
}
