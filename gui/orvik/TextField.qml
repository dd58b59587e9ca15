import QtQuick 2.15
import vantel.gui 1.0 as Gui
import "." as Kit

// The house text field: framed, h2 text, the edit menu on the right button; a red frame in
// the error state and a spinner at the right while loading, when the state handler is shown.
Gui.TextField {
    id: root

    property bool stateHandlerVisible: false
    property color backgroundColor: hovered || activeFocus ? Gui.Theme.palette.hoveredColor
                                                           : Gui.Theme.palette.lightBaseColor
    property int borderWidth: 1
    readonly property bool __loading: stateHandlerVisible
                                      && contentState === Gui.TextFieldStates.LoadingState
    readonly property bool __error: contentState === Gui.TextFieldStates.ErrorState

    menu: Kit.TextFieldMenu { textField: root }

    implicitWidth: 400
    implicitHeight: 40
    padding: 12
    rightPadding: __loading ? 2 * 12 + stateHandler.width : 12
    verticalAlignment: TextInput.AlignVCenter
    hoverEnabled: true
    opacity: 1
    font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
    placeholderTextOpacity: activeFocus ? Gui.Theme.palette.disabledOpacity : 1

    Kit.StateHandler {
        id: stateHandler
        objectName: "stateHandler"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        visible: root.stateHandlerVisible
        contentState: root.__loading ? Kit.StateHandler.LoadingState : Kit.StateHandler.DefaultState
    }

    background: Rectangle {
        objectName: "fieldBackground"
        color: !root.enabled ? Gui.Theme.palette.disabledColor
             : root.__error ? "transparent" : root.backgroundColor
        border.width: root.borderWidth
        border.color: root.__error ? Gui.Theme.palette.errorColor : Gui.Theme.palette.borderColor
        radius: 2
    }
}
