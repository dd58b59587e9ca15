import QtQuick 2.15
import QtQuick.Templates 2.15 as T
import vantel.gui 1.0 as Gui

// The house push button: filled, h2 text, optional icon before it.
T.Button {
    id: root

    property url iconSource: ""
    property real radius: 2
    property int contentLayoutDirection: Qt.LeftToRight
    property color textColor: Gui.Theme.palette.whiteBaseColor
    property int elide: Text.ElideRight
    property color backgroundColor: Gui.Theme.palette.primaryColor
    property color buttonPressedColor: Gui.Theme.palette.buttonPressedColor
    property color buttonHoveredColor: Gui.Theme.palette.buttonHoveredColor
    property real textDisabledOpacity: Gui.Theme.palette.disabledLightOpacity
    property bool clickable: true
    property string tooltipText: ""
    property int tooltipAlign: Qt.AlignRight

    hoverEnabled: true
    onHoveredChanged: {
        if (hovered)
            __showTooltip()
        else
            __hideTooltip()
    }
    onPressedChanged: {
        if (pressed)
            __hideTooltip()
    }
    onCanceled: __hideTooltip()

    // The window's tool tip, when the window offers one.
    function __tooltip() {
        return typeof windowTooltip !== "undefined" ? windowTooltip : null
    }
    function __showTooltip() {
        var tip = __tooltip()
        if (tip && tooltipText !== "")
            tip.showTooltip(tooltipText, root, tooltipAlign)
    }
    function __hideTooltip() {
        var tip = __tooltip()
        if (tip)
            tip.hideTooltip(root)
    }

    font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
    leftPadding: 12
    rightPadding: 12
    // From the parts' own sizes: the label's width follows the button's, not the other way.
    implicitWidth: (icon.visible ? icon.implicitWidth : 0) + (icon.visible && label.text !== "" ? 4 : 0)
                   + label.implicitWidth + 24
    implicitHeight: 40

    contentItem: Item {
        Row {
            id: content
            anchors.centerIn: parent
            layoutDirection: root.contentLayoutDirection
            spacing: icon.visible && label.visible ? 4 : 0
            opacity: root.enabled ? 1 : root.textDisabledOpacity
            Gui.ColoredImage {
                id: icon
                source: root.iconSource
                color: root.textColor
                visible: status === Image.Ready
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: label
                text: root.text
                visible: text !== ""
                font: root.font
                color: root.textColor
                elide: root.elide
                width: Math.min(implicitWidth,
                                root.availableWidth - (icon.visible ? icon.implicitWidth + 4 : 0))
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    // Reached with the keyboard: a ring round the button shows it, and Return or Enter presses
    // it as Space does.
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()

    FocusRing {
        itemRadius: root.radius
        visible: root.visualFocus
    }

    MouseArea {
        objectName: "cursorArea"
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        cursorShape: root.clickable ? Qt.PointingHandCursor : Qt.ArrowCursor
    }

    background: Rectangle {
        radius: root.radius
        color: root.clickable && root.pressed ? root.buttonPressedColor
             : root.clickable && root.hovered ? root.buttonHoveredColor : root.backgroundColor
        opacity: root.enabled ? 1 : Gui.Theme.palette.disabledOpacity
    }
}
