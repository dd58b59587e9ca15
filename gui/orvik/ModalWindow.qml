import QtQuick 2.15
import QtGraphicalEffects 1.15
import vantel.gui 1.0 as Gui
import "." as Kit

// The frame of a view shown in the modal overlay: a header with back button, title and close
// button over clipped content. Escape, the platform's close keys and the close button ask to
// close.
FocusScope {
    id: root

    property bool backButtonVisible: false
    readonly property int headerHeight: header.height
    property string title: ""
    default property alias content: contentArea.data
    property bool shadowEnabled: true
    property color backgroundColor: Gui.Theme.palette.lightBaseColor

    signal closeRequested()
    signal backRequested()

    implicitWidth: 852
    implicitHeight: 520

    Shortcut {
        sequences: Qt.platform.os === "windows" ? [StandardKey.Close, "Escape", "Ctrl+W"]
                                                : [StandardKey.Close, "Escape"]
        enabled: root.visible && root.activeFocus
        onActivated: root.closeRequested()
    }

    Rectangle {
        id: background
        objectName: "modalWindowBackground"
        anchors.fill: parent
        color: root.backgroundColor
        radius: 4
        // The shadow is built the first time the card shows, and kept: a card not shown yet
        // costs the first frame no effect to build or shader to compile.
        property bool __shown: false
        onVisibleChanged: if (visible) __shown = true
        layer.enabled: (__shown || visible) && root.shadowEnabled
                       && GraphicsInfo.api !== GraphicsInfo.Software
        layer.effect: DropShadow {
            objectName: "modalWindowShadow"
            color: Qt.rgba(0, 0, 0, 0.1); verticalOffset: 2; radius: 6; samples: 13
        }
    }

    Item {
        id: header
        x: 24
        width: parent.width - 48
        height: 60

        Kit.IconButton {
            id: backButton
            objectName: "backButton"
            y: 24
            visible: root.backButtonVisible
            iconSource: "qrc:/image/normal-left-arrow.png"
            onClicked: root.backRequested()
        }
        Text {
            objectName: "windowTitle"
            x: backButton.visible ? backButton.width + 8 : 0
            y: 20
            width: closeButton.x - x - 8
            text: root.title
            color: Gui.Theme.palette.textColor
            font.pixelSize: Gui.Theme.textMetrics.h1PixelSize
            font.letterSpacing: 0.7
            lineHeightMode: Text.FixedHeight
            lineHeight: Gui.Theme.textMetrics.h1LineHeight
            wrapMode: Text.Wrap
        }
        Kit.IconButton {
            id: closeButton
            objectName: "windowCloseButton"
            x: parent.width - width
            y: 20
            iconSource: "qrc:/image/cross.png"
            onClicked: root.closeRequested()
        }
    }

    Item {
        id: contentArea
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
    }
}
