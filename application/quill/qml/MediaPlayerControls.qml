import QtQuick 2.15
import QtQuick.Layouts 1.15
import QtQuick.Controls 2.15 as Controls
import vantel.gui 1.0 as Gui
import vantel.gui.orvik 1.0 as Kit
import vantel.quill 1.0

// The player buttons of the tool bar: previous, play or pause, next, and the time and title
// of what plays.
RowLayout {
    id: root

    property var playerViewModel: null
    readonly property var player: playerViewModel ? playerViewModel.player : null
    readonly property bool playerHasSource: player !== null && player.maxTime > 0
    // Multimedia::Player::PlayState.
    readonly property int __playState: 1

    spacing: 0

    Controls.Action {
        id: playAction
        shortcut: StandardKey.MediaPlay
        enabled: root.playerViewModel !== null && root.playerViewModel.playAction.enabled
        onTriggered: root.playerViewModel.playAction.trigger()
    }
    Controls.Action {
        id: nextAction
        shortcut: "Ctrl+Right"
        enabled: root.playerViewModel !== null && root.playerViewModel.nextAction.enabled
        onTriggered: root.playerViewModel.nextAction.trigger()
    }
    Controls.Action {
        id: previousAction
        shortcut: "Ctrl+Left"
        enabled: root.playerViewModel !== null && root.playerViewModel.previousAction.enabled
        onTriggered: root.playerViewModel.previousAction.trigger()
    }

    component PlayerButton: Kit.IconButton {
        enabled: root.playerHasSource
        normalColor: Gui.Theme.palette.primaryColor
        hoveredColor: Gui.Theme.palette.primaryColor
        pressedColor: Gui.Theme.palette.primaryColor
    }

    PlayerButton {
        objectName: "previousButton"
        iconSource: "qrc:/image/previous.png"
        onClicked: previousAction.trigger()
    }
    PlayerButton {
        objectName: "playButton"
        Layout.leftMargin: 12
        iconSource: root.player && root.player.state === root.__playState ? "qrc:/image/pause.png"
                                                                          : "qrc:/image/play.png"
        onClicked: playAction.trigger()
    }
    PlayerButton {
        objectName: "nextButton"
        Layout.leftMargin: 12
        iconSource: "qrc:/image/next.png"
        onClicked: nextAction.trigger()
    }
    Gui.Label {
        objectName: "timeLabel"
        Layout.leftMargin: 16
        Layout.fillWidth: true
        font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
        lineHeightMode: Text.FixedHeight
        lineHeight: Gui.Theme.textMetrics.h2LineHeight
        elide: Text.ElideRight
        text: root.playerHasSource
              ? "%1 / %2   %3".arg(Transform.countdownToString(Math.floor(root.player.time / 1000)))
                                .arg(Transform.countdownToString(Math.floor(root.player.maxTime / 1000)))
                                .arg(root.playerViewModel.currentItem ? root.playerViewModel.currentItem.title : "")
              : ""
    }
}
