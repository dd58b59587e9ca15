import QtQuick 2.15
import QtQuick.Templates 2.15 as T
import vantel.gui 1.0 as Gui

// A 20 px check box; a lock while disabled.
T.CheckBox {
    id: root

    implicitWidth: 20
    implicitHeight: 20
    padding: 0
    // Tab reaches it and Space toggles it; a click leaves the keyboard where it was, so a
    // question's accept button still takes Return after its "do not ask" box is ticked.
    focusPolicy: Qt.TabFocus

    indicator: Gui.ColoredImage {
        anchors.fill: parent
        source: !root.enabled ? "qrc:/image/locked.png"
              : root.checked ? "qrc:/image/checkbox-checked.png" : "qrc:/image/checkbox.png"
        color: root.enabled ? "#00000000" : Gui.Theme.palette.textColor
    }
    contentItem: Item {}

    FocusRing {
        itemRadius: 2
        visible: root.visualFocus
    }
}
