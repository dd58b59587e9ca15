import QtQuick 2.15
import QtQuick.Templates 2.15 as T
import vantel.gui 1.0 as Gui

// The house scroll bar: a thin grey handle, shown only when there is something to scroll.
T.ScrollBar {
    id: root

    readonly property bool __macOS: Qt.platform.os === "osx"
    readonly property real visibleWidth: visible ? width - padding : 0
    readonly property real neededOffset: visibleWidth / 2

    width: 16
    padding: 4
    minimumSize: 0.05
    visible: size < 1.0
    opacity: __macOS ? (active ? 1 : 0) : 1
    Behavior on opacity {
        enabled: root.__macOS
        SequentialAnimation {
            PauseAnimation { duration: root.active ? 0 : 500 }
            NumberAnimation { duration: 100 }
        }
    }

    contentItem: Rectangle {
        implicitWidth: 8
        radius: 2
        color: Gui.Theme.palette.grayBaseColor
    }
}
