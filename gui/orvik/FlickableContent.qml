import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls
import QtQuick.Window 2.15
import vantel.gui 1.0 as Gui
import "." as Kit

// Content that scrolls only when taller than the view, with a fade at the bottom while more is
// below that leaves the scroll bar uncovered. The control that takes the keyboard scrolls into
// view.
FocusScope {
    id: root

    default property alias content: column.data
    readonly property alias flickable: flickable
    readonly property int __fadeHeight: 60

    implicitWidth: 600
    implicitHeight: column.implicitHeight

    // Tab goes on to controls scrolled out of the view; the user must see where it went.
    function __showActiveFocusItem() {
        var item = root.Window.activeFocusItem
        var inside = false
        for (var up = item; up && !inside; up = up.parent)
            inside = up === column
        if (!inside || !flickable.interactive)
            return
        // Room for the focus ring round it, and below it for the clear half of the fade.
        var top = item.mapToItem(column, 0, 0).y - 8
        var bottom = top + item.height + 16 + root.__fadeHeight / 2
        var y = flickable.contentY
        if (top < y)
            y = top
        else if (bottom > y + flickable.height)
            y = bottom - flickable.height
        flickable.contentY = Math.max(0, Math.min(y, flickable.contentHeight - flickable.height))
    }

    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() { root.__showActiveFocusItem() }
    }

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
        objectName: "bottomFade"
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.rightMargin: scrollBar.visibleWidth
        height: root.__fadeHeight
        radius: 4
        // Only while there is more below: the last control shows whole.
        visible: flickable.interactive && !flickable.atYEnd
        gradient: Gradient {
            GradientStop { position: 0.0; color: "transparent" }
            GradientStop { position: 0.48; color: "transparent" }
            GradientStop { position: 1.0; color: Gui.Theme.palette.lightBaseColor }
        }
    }
}
