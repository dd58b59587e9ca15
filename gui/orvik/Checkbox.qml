import QtQuick 2.15
import vantel.gui 1.0 as Gui

// A 20 px check box; a lock while disabled.
Item {
    id: root
    property bool checked: false

    implicitWidth: 20
    implicitHeight: 20

    Gui.ColoredImage {
        anchors.fill: parent
        source: !root.enabled ? "qrc:/image/locked.png"
              : root.checked ? "qrc:/image/checkbox-checked.png" : "qrc:/image/checkbox.png"
        color: root.enabled ? "#00000000" : Gui.Theme.palette.textColor
    }
    MouseArea {
        anchors.fill: parent
        enabled: root.enabled
        onClicked: root.checked = !root.checked
    }
}
