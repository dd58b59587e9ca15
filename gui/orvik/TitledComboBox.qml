import QtQuick 2.15
import vantel.gui 1.0 as Gui
import "." as Kit

// A titled picker bound to a choice list with a current index (ListModelWithIndex): it shows
// the list and writes the user's pick back to the list's index.
Column {
    id: root

    property var listModel: null
    property string title: ""
    property alias font: titleLabel.font
    property alias lineHeight: titleLabel.lineHeight
    property alias elide: titleLabel.elide
    property alias enabled: combo.enabled
    property bool imageVisible: false
    property alias imageSource: image.source
    property alias imageColor: image.color
    property Component descriptionItem: null
    readonly property alias comboBox: combo

    spacing: 8

    Row {
        width: parent.width
        spacing: image.visible ? 8 : 0
        Gui.ColoredImage {
            id: image
            visible: root.imageVisible && status === Image.Ready
        }
        Gui.Label {
            id: titleLabel
            width: parent.width - (image.visible ? image.width + 8 : 0)
            text: root.title
            font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
            lineHeightMode: Text.FixedHeight
            lineHeight: Gui.Theme.textMetrics.h2LineHeight
            elide: Text.ElideRight
        }
    }

    Kit.ComboBox {
        id: combo
        objectName: "comboBox"
        width: root.width
        model: root.listModel ? root.listModel.list : []
        currentIndex: root.listModel ? root.listModel.index : -1
        onActivated: {
            if (root.listModel)
                root.listModel.index = index
        }
    }

    Loader {
        width: root.width
        sourceComponent: root.descriptionItem
        active: root.descriptionItem !== null
    }
}
