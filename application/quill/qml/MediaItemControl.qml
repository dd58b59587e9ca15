import QtQuick 2.15
import QtGraphicalEffects 1.15
import vantel.gui 1.0 as Gui
import vantel.gui.orvik 1.0 as Kit

// The round thumbnail of a conversion row with its state overlay: progress ring, fade,
// error mark and the button of the state's action.
Rectangle {
    id: root

    enum ItemState {
        BusyState,
        DownloadState,
        RestartState,
        ErrorState,
        PlayingState,
        PausedState
    }

    property alias imageSource: picture.source
    property int itemState: -1
    property int progress: 0
    property string errorTooltip: ""
    required property var cancelAction
    required property var downloadAction
    required property var restartAction
    required property var pauseAction
    required property var playAction

    readonly property var __look: {
        switch (itemState) {
        case MediaItemControl.BusyState:
            return { fade: Gui.Theme.palette.blackBaseColor, opacity: 0.6, icon: "qrc:/image/cross.png", action: cancelAction }
        case MediaItemControl.DownloadState:
            return { fade: Gui.Theme.palette.blackBaseColor, opacity: 0.6, icon: "qrc:/image/download-minimal.png", action: downloadAction }
        case MediaItemControl.RestartState:
            return { fade: Gui.Theme.palette.blackBaseColor, opacity: 0.6, icon: "qrc:/image/restart.png", action: restartAction }
        case MediaItemControl.ErrorState:
            return { fade: Gui.Theme.palette.errorColor, opacity: 0.4, icon: "", action: null }
        case MediaItemControl.PlayingState:
            return { fade: Gui.Theme.palette.blackBaseColor, opacity: 0.4, icon: "qrc:/image/pause.png", action: pauseAction }
        case MediaItemControl.PausedState:
            return { fade: Gui.Theme.palette.blackBaseColor, opacity: 0.2, icon: "qrc:/image/play.png", action: playAction }
        }
        return { fade: Gui.Theme.palette.blackBaseColor, opacity: 0, icon: "", action: null }
    }

    implicitWidth: 40
    implicitHeight: 40
    radius: implicitHeight / 2
    clip: true
    color: "transparent"

    Image {
        id: picture
        anchors.fill: parent
        fillMode: Image.PreserveAspectCrop
        cache: true
        asynchronous: true
        smooth: true
        layer.enabled: status === Image.Ready && GraphicsInfo.api !== GraphicsInfo.Software
        layer.effect: OpacityMask {
            maskSource: Rectangle {
                width: root.width
                height: root.height
                radius: root.width / 2
            }
        }
        onStatusChanged: {
            if (status === Image.Ready) {
                placeholderFade.restart()
            } else {
                placeholderFade.stop()
                placeholder.opacity = 1
            }
        }
    }

    Rectangle {
        id: placeholder
        objectName: "placeholder"
        anchors.fill: parent
        radius: width / 2
        color: Gui.Theme.palette.placeholderColor
        NumberAnimation on opacity { id: placeholderFade; running: false; from: 1; to: 0 }
    }

    Rectangle {
        id: fade
        objectName: "fade"
        anchors.fill: parent
        radius: width / 2
        color: root.__look.fade
        opacity: root.__look.opacity
    }

    Loader {
        id: ringLoader
        objectName: "ringLoader"
        anchors.fill: parent
        active: root.itemState === MediaItemControl.BusyState
        sourceComponent: Canvas {
            id: ring
            objectName: "progressRing"
            // Empty until progress changes after the ring was made.
            property real angle: -Math.PI / 2
            readonly property int lineWidth: Math.floor(width * 0.05)
            onAngleChanged: requestPaint()
            Connections {
                target: root
                function onProgressChanged() { ring.angle = 2 * Math.PI * root.progress / 100 - Math.PI / 2 }
            }
            onPaint: {
                var ctx = getContext("2d")
                ctx.reset()
                var cx = Math.floor(width / 2), cy = Math.floor(height / 2)
                var r = Math.floor(width * 0.45 - lineWidth / 2)
                ctx.lineWidth = lineWidth
                ctx.strokeStyle = Gui.Theme.palette.mediumGrayBaseColor
                ctx.beginPath()
                ctx.arc(cx, cy, r, 0, 2 * Math.PI)
                ctx.stroke()
                if (angle > -Math.PI / 2) {
                    ctx.strokeStyle = Gui.Theme.palette.whiteBaseColor
                    ctx.beginPath()
                    ctx.arc(cx, cy, r, -Math.PI / 2, angle)
                    ctx.stroke()
                }
            }
        }
    }

    Loader {
        objectName: "errorMarkLoader"
        anchors.centerIn: parent
        active: root.itemState === MediaItemControl.ErrorState
        sourceComponent: Gui.ColoredImage { source: "qrc:/image/exclamation.png" }
    }

    Loader {
        id: buttonLoader
        objectName: "buttonLoader"
        anchors.centerIn: parent
        active: root.__look.icon !== ""
        sourceComponent: Kit.IconButton {
            objectName: "stateButton"
            width: 24
            height: 24
            iconSource: root.__look.icon
            iconWidth: 20
            iconHeight: 20
            normalColor: Gui.Theme.palette.whiteBaseColor
            hoveredColor: Gui.Theme.palette.whiteBaseColor
            pressedColor: Gui.Theme.palette.whiteBaseColor
            backgroundHoveredColor: Gui.Theme.palette.mediumGrayBaseColor
            tooltipText: root.itemState === MediaItemControl.ErrorState ? root.errorTooltip : ""
            onClicked: {
                var action = root.__look.action
                if (action)
                    action.trigger()
            }
        }
    }
}
