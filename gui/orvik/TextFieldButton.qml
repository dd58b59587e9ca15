import QtQuick 2.15
import vantel.gui 1.0 as Gui
import "." as Kit

// A title over a field with a button beside it (a folder path and its "Change" button).
Column {
    id: root

    property string title: ""
    property alias font: titleLabel.font
    property alias lineHeight: titleLabel.lineHeight
    property alias elide: titleLabel.elide
    property alias text: field.text
    property alias readOnly: field.readOnly
    property alias buttonText: button.text
    property alias verticalSpacing: root.spacing
    property int horizontalSpacing: 8
    signal editingFinished()
    signal buttonClicked()

    spacing: 8

    Gui.Label {
        id: titleLabel
        width: parent.width
        text: root.title
        font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
        lineHeightMode: Text.FixedHeight
        lineHeight: Gui.Theme.textMetrics.h2LineHeight
        elide: Text.ElideRight
    }
    Row {
        width: parent.width
        height: 40
        spacing: root.horizontalSpacing
        Kit.TextField {
            id: field
            objectName: "field"
            width: parent.width - button.width - parent.spacing
            height: parent.height
            onEditingFinished: root.editingFinished()
        }
        Kit.PrimaryButton {
            id: button
            objectName: "button"
            // It opens a dialog, after which the keyboard comes back here: a click leaves the
            // keyboard where it was, so it never lands here without the ring Tab brings.
            focusPolicy: Qt.TabFocus
            width: Math.max(144, implicitWidth)
            height: parent.height
            onClicked: root.buttonClicked()
        }
    }
}
