import QtQuick 2.15
import QtGraphicalEffects 1.15
import vantel.gui 1.0 as Gui

// The house banner card: a picture with a round close control; hidden until shown.
Rectangle {
    id: root

    property int textMargins: 12
    property int bannerMargins: 8

    signal advertisementClosed()
    signal advertisementClicked()

    visible: false
    radius: 2
    clip: true
    color: Gui.Theme.palette.popupBackgroundColor
    implicitWidth: banner.implicitWidth + 2 * bannerMargins
    implicitHeight: banner.implicitHeight + 2 * bannerMargins
    layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
    layer.effect: DropShadow { color: Qt.rgba(0, 0, 0, 0.1); radius: 5; samples: 11 }

    // The address and the text are not shown by this card.
    function show(url, text, bannerId) {
        banner.source = bannerId
        visible = true
    }

    Image {
        id: banner
        objectName: "banner"
        x: root.bannerMargins
        y: root.bannerMargins
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.advertisementClicked()
        }
    }

    Rectangle {
        objectName: "advertisementClose"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 16
        width: 24
        height: 24
        radius: 12
        color: Gui.Theme.palette.alpha(Gui.Theme.palette.textColor, 0.4)
        Gui.ColoredImage {
            anchors.centerIn: parent
            source: "qrc:/image/cross.png"
            color: Gui.Theme.palette.lightBaseColor
        }
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onClicked: {
                root.visible = false
                root.advertisementClosed()
            }
        }
    }
}
