import QtQuick 2.15
import QtQuick.Window 2.15
import "." as Family

// A banner under a header line: a picture, or a logo and a text when there is none. Hidden
// until show is called; hides itself when closed.
Rectangle {
    id: root

    property alias titleText: title.text
    property url closeIconSource: ""
    property url logoIconSource: ""

    signal titleLinkActivated(string link)
    signal advertisementClosed()
    signal advertisementClicked()

    readonly property Family.Theme __theme: Family.Theme {}

    visible: false
    color: __theme.palette.windowColor
    implicitWidth: 400
    implicitHeight: visible ? separator.height + header.height
                              + Math.max(textPart.visible ? textPart.height : 0,
                                         picturePart.visible ? picturePart.height : 0)
                            : 0
    height: implicitHeight
    Behavior on height { SmoothedAnimation { duration: 100 } }
    clip: true

    function show(url, text, bannerId) {
        bannerText.text = text
        picture.source = bannerId
        picturePart.visible = bannerId !== ""
        textPart.visible = bannerId === ""
        visible = true
    }

    Rectangle {
        id: separator
        width: parent.width
        height: 1 / Screen.devicePixelRatio
        color: root.__theme.palette.delimiterColor
    }

    Item {
        id: header
        anchors.top: separator.bottom
        width: parent.width
        height: Math.max(title.height, closeButton.height) + 2 * 3

        Text {
            id: title
            anchors.centerIn: parent
            color: root.__theme.palette.alternateTextColorWithAlpha
            linkColor: root.__theme.palette.linkColor
            font.pixelSize: root.__theme.textMetrics.smallerPixelSize
            onLinkActivated: root.titleLinkActivated(link)
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.NoButton
                cursorShape: parent.hoveredLink ? Qt.PointingHandCursor : Qt.ArrowCursor
            }
        }
        Family.SystemButton {
            id: closeButton
            objectName: "advertisementCloseButton"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 3
            width: 20
            height: 20
            iconSource: root.closeIconSource
            normalOpacity: 0.10
            hoveredOpacity: 0.5
            pressedOpacity: 0.75
            onClicked: {
                root.visible = false
                root.advertisementClosed()
            }
        }
    }

    Item {
        id: textPart
        objectName: "advertisementText"
        anchors.top: header.bottom
        width: parent.width
        height: bannerText.height + 16
        visible: false
        Image {
            x: 8
            y: 8
            width: 16
            height: 16
            asynchronous: true
            source: root.logoIconSource
        }
        Text {
            id: bannerText
            x: 32
            y: 8
            width: parent.width - x - 8
            wrapMode: Text.Wrap
            color: root.__theme.palette.linkColor
            MouseArea { anchors.fill: parent; onClicked: root.advertisementClicked() }
        }
    }

    Item {
        id: picturePart
        objectName: "advertisementPicture"
        anchors.top: header.bottom
        width: parent.width
        height: picture.height + 5
        visible: false
        Image {
            id: picture
            objectName: "advertisementImage"
            anchors.horizontalCenter: parent.horizontalCenter
            cache: false
            MouseArea { anchors.fill: parent; onClicked: root.advertisementClicked() }
        }
    }
}
