import QtQuick 2.15
import vantel.gui 1.1 as Gui
import vantel.gui.orvik 1.0 as Kit
import vantel.quill 1.0

// Every drawn control of the kit and the family on one page, for a look by eye.
Rectangle {
    width: 900
    height: 620
    color: Gui.Theme.palette.windowColor

    QtObject { id: noAction; function trigger() {} }
    QtObject {
        id: player
        property int state: 1
        property real time: 65000
        property real maxTime: 200000
    }
    QtObject {
        id: playerViewModel
        property var player: player
        property var currentItem: QtObject { property string title: "Concert.mp4" }
        property var playAction: QtObject { property bool enabled: true; function trigger() {} }
        property var nextAction: QtObject { property bool enabled: true; function trigger() {} }
        property var previousAction: QtObject { property bool enabled: true; function trigger() {} }
    }

    Column {
        x: 24
        y: 24
        spacing: 16

        Row {
            spacing: 16
            Kit.PrimaryButton { text: "Convert" }
            Kit.SecondaryButton { text: "Cancel" }
            Kit.CriticalButton { text: "Delete" }
            Kit.IconButton { iconSource: "qrc:/image/settings.png" }
            Kit.Checkbox { checked: true }
            Kit.Checkbox {}
            Gui.TextButton { text: "Text button" }
        }
        Row {
            spacing: 16
            Kit.TextField { width: 260; placeholderText: "Search" }
            Kit.DateTextField { width: 200; text: "31.12.2025" }
            Kit.ComboBox { model: ["MP3", "M4A", "OGG"] }
        }
        Row {
            spacing: 24
            Kit.TitledComboBox { width: 300; title: "Quality"; listModel: null }
            Kit.TitledSwitch { width: 260; title: "Play a sound"; checked: true }
            Kit.SearchBox { width: 240; text: "concert" }
        }
        Row {
            spacing: 16
            Repeater {
                model: [-1, 0, 1, 2, 3, 4, 5]
                // The control's required actions turn off model roles in a delegate of its own.
                Item {
                    width: 56
                    height: 56
                    required property int modelData
                MediaItemControl {
                    anchors.fill: parent
                    imageSource: "qrc:/image/details-content-placeholder.png"
                    itemState: parent.modelData
                    progress: 0
                    Component.onCompleted: progress = 65
                    cancelAction: noAction
                    downloadAction: noAction
                    restartAction: noAction
                    pauseAction: noAction
                    playAction: noAction
                }
                }
            }
        }
        MediaPlayerControls { width: 500; playerViewModel: playerViewModel }
        MediaPlayerTimeLine { width: 500; playerViewModel: playerViewModel }
        Row {
            spacing: 16
            UserNotificationView {
                width: 348
                title: "Conversion finished"
                description: "3 files are ready in <b>Music</b>."
                richText: true
                type: 2
            }
            Kit.Tooltip {
                id: tip
                opacity: 1
                text: "Close"
                width: 80
                height: 36
            }
        }
    }
}
