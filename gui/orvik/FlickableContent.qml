import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls
import vantel.gui 1.0 as Gui
import "." as Kit

// Content that scrolls only when taller than the view, with a fade at the bottom that leaves
// the scroll bar uncovered.
FocusScope {
    id: root

    default property alias content: column.data
    readonly property alias flickable: flickable

    implicitWidth: 600
    implicitHeight: column.implicitHeight

    Flickable {
        id: flickable
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        Controls.ScrollBar.vertical: Kit.ScrollBar { id: scrollBar }

        Column {
            id: column
            width: flickable.width - scrollBar.visibleWidth
        }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.rightMargin: scrollBar.visibleWidth
        height: 60
        radius: 4
        visible: flickable.interactive
        gradient: Gradient {
            GradientStop { position: 0.0; color: "transparent" }
            GradientStop { position: 0.48; color: "transparent" }
            GradientStop { position: 1.0; color: Gui.Theme.palette.lightBaseColor }
        }
    }
}
