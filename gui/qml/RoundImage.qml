import QtQuick 2.15
import QtGraphicalEffects 1.15
import QtQuick.Window 2.15

// A picture cut to a circle, with a placeholder disc until it is ready.
Item {
    id: root
    property alias source: image.source
    property alias status: image.status
    property bool animationEnabled: true

    Image {
        id: image
        anchors.fill: parent
        smooth: false
        asynchronous: true
        fillMode: Image.PreserveAspectFit
        sourceSize: Qt.size(root.width * Screen.devicePixelRatio, root.height * Screen.devicePixelRatio)
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
        layer.effect: OpacityMask {
            maskSource: Rectangle { width: root.width; height: root.height; radius: root.width / 2 }
        }
        onStatusChanged: {
            if (status === Image.Ready) {
                fadeOut.restart()
            } else {
                fadeOut.stop()
                placeholder.opacity = 1
            }
        }
    }
    Rectangle {
        id: placeholder
        objectName: "placeholder"
        anchors.fill: parent
        radius: width / 2
        visible: root.animationEnabled
        color: Theme.palette.placeholderColor
        NumberAnimation on opacity { id: fadeOut; running: false; to: 0; duration: 250 }
    }
}
