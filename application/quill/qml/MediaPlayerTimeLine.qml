import QtQuick 2.15
import vantel.gui 1.0 as Gui
import vantel.quill 1.0

// The playback time line: a click seeks, the bar shows how far the player is.
MouseArea {
    id: root

    property var playerViewModel: null
    readonly property var player: playerViewModel ? playerViewModel.player : null
    readonly property bool playerHasSource: player !== null && player.maxTime > 0
    property string tooltipText: visible && containsMouse
                                 ? Transform.countdownToString(Math.floor(xToTime(mouseX) / 1000)) : ""

    function xToTime(x) {
        return playerHasSource && width > 0 ? x / width * player.maxTime : 0
    }

    function __tooltip() {
        return typeof windowTooltip !== "undefined" ? windowTooltip : null
    }

    visible: playerHasSource
    height: 12
    hoverEnabled: true
    acceptedButtons: Qt.LeftButton
    cursorShape: Qt.PointingHandCursor

    onClicked: {
        if (playerHasSource)
            player.time = xToTime(mouse.x)
    }
    onEntered: showTip()
    onPositionChanged: showTip()
    onExited: { var tip = __tooltip(); if (tip) tip.hideTooltip(tipAnchor) }

    function showTip() {
        var tip = __tooltip()
        if (!tip || tooltipText === "")
            return
        tipAnchor.x = mouseX
        tipAnchor.y = height - 4
        tip.showTooltip(tooltipText, tipAnchor, Qt.AlignHCenter, Qt.AlignTop)
    }

    Item { id: tipAnchor; width: 0; height: 0 }

    Rectangle {
        objectName: "progressBar"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        height: 2
        color: Gui.Theme.palette.primaryColor
        width: root.playerHasSource ? root.player.time / root.player.maxTime * root.width : 0
    }
}
