import QtQuick 2.15
import QtQuick.Templates 2.15 as T
import vantel.gui 1.0 as Gui

// A tab header: text with an optional icon, a bar under it while selected.
T.Button {
    id: root

    property url iconSource: ""
    property bool selected: false
    signal activated()

    readonly property color __color: selected || hovered ? Gui.Theme.palette.textColor
                                                         : Gui.Theme.palette.darkGrayBaseColor

    padding: 8
    // Templates leave the implicit size to the style: without it a row lays tabs on each other.
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
    font.weight: Font.DemiBold

    onClicked: activated()
    Keys.onEnterPressed: activated()
    Keys.onReturnPressed: activated()

    contentItem: Row {
        spacing: icon.status === Image.Ready ? 4 : 0
        Gui.ColoredImage {
            id: icon
            source: root.iconSource
            color: root.__color
            visible: status === Image.Ready
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: root.text
            font: root.font
            color: root.__color
            lineHeightMode: Text.FixedHeight
            lineHeight: Gui.Theme.textMetrics.h2LineHeight
        }
    }

    // Reached with the keyboard, selected or not: Return, Enter and Space activate it.
    FocusRing {
        visible: root.visualFocus
    }

    background: Rectangle {
        color: root.hovered ? Gui.Theme.palette.grayBaseColor : "transparent"
        Rectangle {
            objectName: "selectionBar"
            anchors.bottom: parent.bottom
            width: parent.width
            height: 2
            color: Gui.Theme.palette.primaryColor
            visible: root.selected
        }
    }
}
