import QtQuick 2.15
import QtGraphicalEffects 1.15

// An image drawn as is while `color` is fully transparent, else in that colour (its alpha as
// opacity) once loaded. Software drawing has no shaders to tint with: there the image shows
// as it is rather than not at all.
Item {
    id: root
    property color color: "#00000000"
    property alias asynchronous: image.asynchronous
    property alias fillMode: image.fillMode
    property alias smooth: image.smooth
    property alias source: image.source
    property alias status: image.status
    property alias sourceSize: image.sourceSize
    readonly property bool tinted: root.color.a > 0 && GraphicsInfo.api !== GraphicsInfo.Software

    implicitWidth: image.implicitWidth
    implicitHeight: image.implicitHeight

    Image {
        id: image
        anchors.fill: parent
        asynchronous: true
        smooth: true
        objectName: "image"
        visible: !root.tinted
    }

    // The tint's shader effect is built the first time a tinted image shows, and kept: an
    // untinted image, or one in a menu not opened yet, costs the first frame nothing for it.
    property bool __shown: false
    onVisibleChanged: if (visible) __shown = true
    Loader {
        anchors.fill: image
        active: root.tinted && (root.__shown || root.visible)
        sourceComponent: ColorOverlay {
            objectName: "tint"
            source: image
            visible: root.tinted && image.status === Image.Ready
            color: Qt.rgba(root.color.r, root.color.g, root.color.b, 1)
            opacity: root.color.a
        }
    }
}
