import QtQuick 2.15
import vantel.gui 1.0 as Gui
import "." as Kit

// A search field with a magnifier at the left and a clear button while there is text. While
// loading, the spinner turns around the clear button, which then drops its background.
Gui.TextField {
    id: root

    property color backgroundColor: Gui.Theme.palette.lightGrayBaseColor
    property bool iconVisible: true
    property bool stateHandlerVisible: false
    readonly property bool __loading: contentState === Gui.TextFieldStates.LoadingState
    signal cleared()

    implicitWidth: 532
    implicitHeight: 40
    leftPadding: iconVisible ? 10 + searchIcon.width + 8 : 14
    // Wider than the bare 14 while the clear button shows, so that text never runs under it.
    rightPadding: stateHandlerVisible ? 2 * 14 + stateHandler.width
                                      : (clearButton.visible ? 2 * 14 + clearButton.width : 14)
    verticalAlignment: TextInput.AlignVCenter
    opacity: 1
    font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
    placeholderTextOpacity: activeFocus ? Gui.Theme.palette.disabledOpacity : 1

    Gui.ColoredImage {
        id: searchIcon
        objectName: "searchIcon"
        x: 10
        width: 16
        height: 16
        anchors.verticalCenter: parent.verticalCenter
        visible: root.iconVisible
        source: "qrc:/image/search.png"
        color: Gui.Theme.palette.textColor
    }
    Kit.StateHandler {
        id: stateHandler
        objectName: "stateHandler"
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        visible: root.stateHandlerVisible
        contentState: root.__loading ? Kit.StateHandler.LoadingState
                                     : Kit.StateHandler.DefaultState
    }
    Kit.IconButton {
        id: clearButton
        objectName: "clearButton"
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        visible: root.length > 0
        backgroundVisible: !root.__loading
        iconSource: "qrc:/image/cross.png"
        normalColor: Gui.Theme.palette.textColor
        tooltipText: qsTr("Clear")
        onClicked: {
            root.clear()
            root.cleared()
        }
    }

    background: Rectangle {
        objectName: "searchBackground"
        color: root.enabled ? root.backgroundColor : Gui.Theme.palette.disabledColor
        border.width: 1
        border.color: Gui.Theme.palette.borderColor
        radius: 2
    }
}
