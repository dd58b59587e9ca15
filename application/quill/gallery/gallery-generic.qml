import QtQuick 2.15
import QtQuick.Controls 1.4 as Controls1
import vantel.gui 1.0 as Gui
import vantel.gui 1.1 as Gui11

// Every drawn control of the generic set on one page, for a look by eye; the kit's theme
// colours them as it does in the application.
Rectangle {
    id: page
    width: 1260
    height: 900
    color: Gui.Theme.palette.windowColor

    // What the About view reads from its dialog.
    readonly property var dataContext: QtObject {
        readonly property string name: "Quill Sonvex"
        readonly property string version: "2.4.1"
        readonly property string years: "2026"
        readonly property string company: "Vantel"
    }
    readonly property alias windowTooltip: tooltip

    Row {
        x: 24
        y: 24
        spacing: 24

        Column {
            spacing: 16
            width: 560

            Row {
                spacing: 16
                Gui.Label { text: "Label"; anchors.verticalCenter: parent.verticalCenter }
                Gui.TextButton { text: "Text button"; anchors.verticalCenter: parent.verticalCenter }
                Gui.IconButton { iconSource: "qrc:/image/settings.png"; anchors.verticalCenter: parent.verticalCenter }
                Gui11.IconButton { iconSource: "qrc:/image/cross.png"; anchors.verticalCenter: parent.verticalCenter }
                Gui.ColoredImage { source: "qrc:/image/plus.png"; color: "#9C72DA"; anchors.verticalCenter: parent.verticalCenter }
                Gui.BusyIndicator { source: "qrc:/image/settings.png"; anchors.verticalCenter: parent.verticalCenter }
                Gui.RoundImage { width: 40; height: 40; source: "qrc:/image/application-logo.png" }
                Gui.ToolBarSeparator { height: 40 }
            }
            Row {
                spacing: 16
                Gui.TextField { width: 260; placeholderText: "Generic text field" }
                Gui.TextField { width: 260; text: "Typed text" }
            }
            Row {
                spacing: 16
                Gui.ComboBox {
                    id: combo
                    width: 260
                    indicatorSource: "qrc:/image/arrow-down.png"
                    model: ["MP3", "M4A", "OGG"]
                }
                Gui.ComboBox {
                    width: 260
                    textRole: "name"
                    indicatorSource: "qrc:/image/arrow-down.png"
                    model: [ { name: "High · 320 kbps" }, { name: "Low · 128 kbps" } ]
                }
            }
            Row {
                spacing: 16
                Item {
                    width: 260
                    height: 180
                    Flickable {
                        id: list
                        width: 230
                        height: 180
                        clip: true
                        contentHeight: column.height
                        contentY: 120
                        Column {
                            id: column
                            Repeater {
                                model: 20
                                Gui.Label { text: "Row " + (index + 1); height: 24 }
                            }
                        }
                    }
                    Gui.ScrollBar { flickable: list }
                }
                Item {
                    width: 260
                    height: 180
                    Rectangle { id: tooltipTarget; x: 100; y: 20; width: 60; height: 24; color: Gui.Theme.palette.borderColor }
                    Gui.Tooltip {
                        id: tooltip
                        opacity: 1
                        text: "Generic tool tip"
                        width: 120
                        height: 32
                        x: 70
                        y: 60
                        Rectangle { anchors.fill: parent; color: Gui.Theme.palette.lightBaseColor; border.color: Gui.Theme.palette.borderColor }
                        Gui.Label { anchors.centerIn: parent; text: tooltip.text }
                    }
                }
            }
            Gui.DatePicker {
                selectedDate: new Date(2026, 11, 13)
                arrowSource: "qrc:/image/normal-right-arrow.png"
                titleRowHeight: 32
                titleRowHorizontalMargins: 8
                contentMargins: 8
            }
        }

        Column {
            spacing: 16
            width: 620

            Gui.ApplicationWindow {
                width: 600
                height: 220
                menuBar: Controls1.MenuBar {
                    Controls1.Menu { title: "File" }
                    Controls1.Menu { title: "Help" }
                }
                toolBar: Rectangle { height: 40; color: Gui.Theme.palette.alternateBaseColor
                    Gui.Label { x: 12; anchors.verticalCenter: parent.verticalCenter; text: "Tool bar" } }
                statusBar: Rectangle { height: 24; color: Gui.Theme.palette.alternateBaseColor
                    Gui.Label { x: 12; anchors.verticalCenter: parent.verticalCenter; text: "Status bar" } }
                Gui.Label { anchors.centerIn: parent; text: "Application window content" }
            }
            Loader {
                source: "qrc:/gui/qml/vantel/gui/About.qml"
            }
            Gui.Window {
                width: 300
                height: 60
                Gui.Label { anchors.centerIn: parent; text: "Window" }
            }
        }
    }
}
