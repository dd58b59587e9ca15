import QtQuick 2.15
import QtQuick.Templates 2.15 as T
import vantel.gui 1.0 as Gui
import "." as Kit

// The house text field: a framed field at h2 size.
T.TextField {
    id: root

    property color backgroundColor: hovered || activeFocus ? Gui.Theme.palette.hoveredColor
                                                           : Gui.Theme.palette.lightBaseColor
    property int borderWidth: 1
    property Kit.TextFieldMenu menu: Kit.TextFieldMenu { textField: root }
    readonly property bool contextMenuVisible: menu !== null && menu.visible
    // The menu takes the focus while open; the selection it acts on must survive that.
    property bool __keepSelection: false
    persistentSelection: __keepSelection || contextMenuVisible

    // A right-button release opens the menu at the pointer and keeps the selection.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        cursorShape: Qt.IBeamCursor
        onReleased: {
            if (!root.menu)
                return
            var start = root.selectionStart, end = root.selectionEnd
            root.__keepSelection = true
            root.forceActiveFocus()
            root.select(start, end)
            root.menu.popup(root, mouse.x, mouse.y)
            root.__keepSelection = false
        }
    }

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
