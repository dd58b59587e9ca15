import QtQuick 2.15
import QtQuick.Templates 2.15 as T
import vantel.gui 1.0 as Gui

// The house switch: a 32 x 16 track with a sliding knob.
T.Switch {
    id: root

    implicitWidth: 32
    implicitHeight: 16
    padding: 0
    opacity: enabled ? 1 : Gui.Theme.palette.disabledOpacity

    indicator: Rectangle {
        objectName: "track"
        width: 32
        height: 16
        radius: 8
        color: root.checked ? Gui.Theme.palette.primaryColor
                            : Gui.Theme.palette.mediumGrayBaseColorWithAlpha
        Behavior on color { ColorAnimation { duration: 150 } }

        Rectangle {
            objectName: "knob"
            width: 12
            height: 12
            radius: 6
            y: 2
            x: root.checked ? parent.width - width - 2 : 2
            color: "white"
            Behavior on x { NumberAnimation { duration: 150 } }
        }
    }
    contentItem: Item {}

    // Reached with the keyboard: Space toggles it.
    FocusRing {
        itemRadius: 8
        visible: root.visualFocus
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        cursorShape: Qt.PointingHandCursor
    }
}
