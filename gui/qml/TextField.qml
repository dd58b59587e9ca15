import QtQuick 2.15
import QtQuick.Templates 2.15 as T

// A themed text field with a placeholder, a content state for derived fields to draw and an
// optional context menu on the right button.
T.TextField {
    id: root

    property alias placeholderPixelSize: placeholder.font.pixelSize
    property alias placeholderTextOpacity: placeholder.opacity
    property int contentState: TextFieldStates.DefaultState
    // A menu with popup(parent, x, y), supplied by the user of the field.
    property var menu: null
    readonly property bool contextMenuVisible: !!menu && menu.visible
    // The menu takes the focus while open; the selection it acts on must survive that.
    property bool __keepSelection: false

    implicitWidth: 400
    implicitHeight: 40
    font.pixelSize: Theme.textMetrics.pixelSize
    color: Theme.palette.textColor
    selectByMouse: true
    selectedTextColor: Theme.palette.highlightedTextColor
    selectionColor: Theme.palette.highlightColor
    persistentSelection: __keepSelection || contextMenuVisible
    opacity: enabled ? 1 : Theme.palette.disabledOpacity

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

    Text {
        id: placeholder
        objectName: "placeholder"
        x: root.leftPadding
        y: root.topPadding
        width: root.width - root.leftPadding - root.rightPadding
        height: root.height - root.topPadding - root.bottomPadding
        text: root.placeholderText
        font.family: root.font.family
        font.pixelSize: root.font.pixelSize
        color: Theme.palette.textSecondaryColor
        verticalAlignment: root.verticalAlignment
        horizontalAlignment: root.horizontalAlignment
        elide: Text.ElideRight
        visible: root.length === 0 && root.preeditText === ""
                 && (!root.activeFocus || root.horizontalAlignment !== Qt.AlignHCenter)
    }
}
