import QtQuick 2.15
import vantel.gui 1.0 as Gui
import vantel.gui.orvik 1.0 as Kit

// A menu entry that shows the key sequence of its shortcut at its right end. The shortcut
// itself is the window's; this only names it.
Kit.MenuItem {
    id: root

    // A StandardKey value or a key sequence text; none by default.
    property var shortcut: undefined
    readonly property string shortcutText: root.shortcut !== undefined ? keys.nativeText : ""

    implicitWidth: Math.max(200, 44 + label.implicitWidth + 24 + hint.implicitWidth + 8)

    // Never active: it only turns the sequence into the platform's text.
    Shortcut {
        id: keys
        enabled: false
        sequence: root.shortcut !== undefined ? root.shortcut : ""
    }

    contentItem: Item {
        Text {
            id: label
            anchors.fill: parent
            anchors.rightMargin: hint.implicitWidth + 24
            leftPadding: 44 - root.leftPadding
            text: root.text
            font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
            color: Gui.Theme.palette.textColor
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        Text {
            id: hint
            objectName: "shortcutText"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: root.shortcutText
            font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
            color: Gui.Theme.palette.textSecondaryColor
        }
    }
}
