import QtQuick 2.15
import vantel.gui 1.0 as Gui
import "." as Kit

// A setting line: its title, and a switch at the right; an optional description below.
Column {
    id: root

    property string title: ""
    property alias font: titleLabel.font
    property alias lineHeight: titleLabel.lineHeight
    property alias elide: titleLabel.elide
    property alias checked: toggle.checked
    property alias enabled: toggle.enabled
    property Component descriptionItem: null
    property int horizontalSpacing: 8
    property int verticalSpacing: 8
    readonly property alias switchItem: toggle

    spacing: descriptionLoader.active ? verticalSpacing : 0

    Row {
        width: parent.width
        Gui.Label {
            id: titleLabel
            width: parent.width - Math.max(root.horizontalSpacing, 0) - toggle.width
            text: root.title
            font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
            lineHeightMode: Text.FixedHeight
            lineHeight: Gui.Theme.textMetrics.h2LineHeight
            elide: Text.ElideRight
        }
        Item { width: root.horizontalSpacing; height: 1 }
        Kit.Switch {
            id: toggle
            objectName: "switch"
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Loader {
        id: descriptionLoader
        width: root.width
        sourceComponent: root.descriptionItem
        active: root.descriptionItem !== null
    }
}
