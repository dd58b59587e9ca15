import QtQuick 2.15
import QtQuick.Templates 2.15 as T
import vantel.gui 1.0 as Gui
import "." as Kit

// A search field with a magnifier at the left and a clear button while there is text.
T.TextField {
    id: root

    property color backgroundColor: Gui.Theme.palette.lightGrayBaseColor
    property bool iconVisible: true
    property bool stateHandlerVisible: false
    signal cleared()

    implicitWidth: 532
    implicitHeight: 40
    leftPadding: iconVisible ? 10 + 16 + 8 : 14
    rightPadding: stateHandlerVisible ? 2 * 14 + stateHandler.width
                                      : (clearButton.visible ? 2 * 14 + clearButton.width : 14)
    verticalAlignment: TextInput.AlignVCenter
    selectByMouse: true
    font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
    color: Gui.Theme.palette.textColor

    Gui.ColoredImage {
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        visible: root.iconVisible
        source: "qrc:/image/search.png"
        color: Gui.Theme.palette.textColor
    }
    Text {
        x: root.leftPadding
        anchors.verticalCenter: parent.verticalCenter
        width: root.width - root.leftPadding - root.rightPadding
        text: root.placeholderText
        font: root.font
        color: Gui.Theme.palette.textSecondaryColor
        opacity: root.activeFocus ? Gui.Theme.palette.disabledOpacity : 1
        elide: Text.ElideRight
        visible: root.length === 0 && root.preeditText === ""
    }
    Kit.IconButton {
        id: clearButton
        objectName: "clearButton"
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        visible: root.length > 0 && !root.stateHandlerVisible
        iconSource: "qrc:/image/cross.png"
        normalColor: Gui.Theme.palette.textColor
        tooltipText: qsTr("Clear")
        onClicked: {
            root.clear()
            root.cleared()
        }
    }
    Kit.StateHandler {
        id: stateHandler
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        visible: root.stateHandlerVisible
        contentState: 1
    }

    background: Rectangle {
        color: root.enabled ? root.backgroundColor : Gui.Theme.palette.disabledColor
        border.width: 1
        border.color: Gui.Theme.palette.borderColor
        radius: 2
    }
}
