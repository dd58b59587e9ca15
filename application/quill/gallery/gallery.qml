import QtQuick 2.15
import vantel.gui 1.1 as Gui
import vantel.gui.orvik 1.0 as Kit
import vantel.quill 1.0

// Every drawn control of the kit and the family on one page, for a look by eye.
Rectangle {
    id: page
    width: 1260
    height: 1000
    color: Gui.Theme.palette.windowColor

    readonly property alias windowTooltip: tip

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
            Rectangle { id: tipTarget; width: 40; height: 24; color: Gui.Theme.palette.borderColor }
        }
    }

    // The rest of the kit, below the family's items.
    Column {
        x: 24
        y: 470
        spacing: 16

        Row {
            spacing: 16
            Kit.RoundedButton { text: "Rounded" }
            Kit.LinkButton { text: "Link button"; anchors.verticalCenter: parent.verticalCenter }
            Row {
                Kit.TabLink { text: "General"; selected: true }
                Kit.TabLink { text: "Advanced" }
            }
            Kit.Switch { checked: true; anchors.verticalCenter: parent.verticalCenter }
            Kit.Switch { anchors.verticalCenter: parent.verticalCenter }
            Kit.DropdownButton { width: 240; model: ["Convert to MP3", "Convert to M4A"] }
            Kit.SuccessIndicator {}
            Kit.Spinner { anchors.verticalCenter: parent.verticalCenter }
            Kit.StateHandler { contentState: Kit.StateHandler.LoadingState; anchors.verticalCenter: parent.verticalCenter }
        }
        Row {
            spacing: 16
            Kit.TextField { width: 250; text: "Wrong value"; contentState: Gui.TextFieldStates.ErrorState }
            Kit.TextField {
                width: 250; text: "Checking"; stateHandlerVisible: true
                contentState: Gui.TextFieldStates.LoadingState
            }
            Kit.TextFieldButton { width: 420; title: "Output folder"; text: "/home/user/Music"; buttonText: "Change" }
        }
        Row {
            spacing: 24
            Kit.DatePicker {
                selectedDate: new Date(2026, 11, 13)
                minimumDate: new Date(2026, 11, 3)
            }
            Item {
                width: 220
                height: 330
                Kit.ComboBox {
                    id: openCombo
                    width: 220
                    model: ["Original", "High · 320 kbps", "Medium · 256 kbps", "Low · 128 kbps",
                            "96 kbps", "64 kbps", "48 kbps", "32 kbps"]
                }
            }
            Item {
                width: 220
                height: 330
                Rectangle { id: menuAnchor; width: 1; height: 1; color: "transparent" }
                Kit.Menu {
                    id: openMenu
                    Kit.MenuItem { text: "Pause All" }
                    Kit.MenuItem { text: "Resume All"; checkable: true; checked: true }
                    Kit.MenuSeparator {}
                    Kit.MenuItem { text: "Remove All" }
                }
                Kit.FlickableContent {
                    y: 200
                    width: 220
                    height: 130
                    Repeater {
                        model: 12
                        Gui.Label { text: "Scrolling line " + (index + 1); height: 22 }
                    }
                }
            }
            Column {
                spacing: 16
                Item {
                    width: 300
                    height: 70
                    Rectangle { id: popupTarget; y: 20; width: 40; height: 24; color: Gui.Theme.palette.borderColor }
                    Kit.Popup {
                        closePolicy: Gui.Popup.CloseOnlyOnButton
                        contentItem: Component { Gui.Label { width: 120; height: 30; text: "Pop-up card" } }
                        Component.onCompleted: showPopup(popupTarget, Qt.AlignRight)
                    }
                }
                Kit.Advertisement {
                    Component.onCompleted: show("", "", "qrc:/image/details-content-placeholder.png")
                }
                Kit.ModalWindow {
                    width: 300
                    height: 110
                    title: "Modal window"
                    backButtonVisible: true
                }
            }
        }
    }

    Kit.Tooltip { id: tip }
    // Pop-ups open once the page has a window.
    Timer {
        interval: 10
        running: true
        onTriggered: {
            tip.showTooltip("Keeps visible, points at its item", tipTarget,
                            Qt.AlignLeft, Qt.AlignBottom, true)
            openCombo.popup.open()
            openMenu.popup(menuAnchor, 0, 0)
        }
    }
}
