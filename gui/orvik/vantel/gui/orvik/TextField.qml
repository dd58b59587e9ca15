import QtQuick 2.15
import QtQuick.Templates 2.15 as T
import vantel.gui 1.0 as Gui

// The house text field: a framed field at h2 size.
T.TextField {
    id: root

    property color backgroundColor: hovered || activeFocus ? Gui.Theme.palette.hoveredColor
                                                           : Gui.Theme.palette.lightBaseColor
    property int borderWidth: 1

    implicitWidth: 400
    implicitHeight: 40
    padding: 12
    verticalAlignment: TextInput.AlignVCenter
    hoverEnabled: true
    selectByMouse: true
    font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
    color: Gui.Theme.palette.textColor
    selectedTextColor: Gui.Theme.palette.highlightedTextColor
    selectionColor: Gui.Theme.palette.highlightColor

    Text {
        objectName: "placeholder"
        x: root.leftPadding
        width: root.width - root.leftPadding - root.rightPadding
        anchors.verticalCenter: parent.verticalCenter
        text: root.placeholderText
        font: root.font
        color: Gui.Theme.palette.textSecondaryColor
        opacity: root.activeFocus ? Gui.Theme.palette.disabledOpacity : 1
        elide: Text.ElideRight
        visible: root.length === 0 && root.preeditText === ""
    }

    background: Rectangle {
        color: root.enabled ? root.backgroundColor : Gui.Theme.palette.disabledColor
        border.width: root.borderWidth
        border.color: Gui.Theme.palette.borderColor
        radius: 2
    }
}
