import QtQuick 2.15

// The second icon button: a centred icon in the palette's secondary text colour, with state
// colours and an optional window tool tip.
Item {
    id: root
    objectName: "iconButton11"

    property alias iconSource: icon.source
    property real iconWidth: icon.implicitWidth
    property real iconHeight: icon.implicitHeight
    property alias iconRotation: icon.rotation
    property alias cursorShape: mouseArea.cursorShape
    property color normalColor: "transparent"
    property color hoveredColor: Theme.palette.textColor
    property color pressedColor: Theme.palette.textColor
    property alias propagateComposedEvents: mouseArea.propagateComposedEvents
    property alias containsMouse: mouseArea.containsMouse
    property alias containsPress: mouseArea.containsPress
    property string tooltipText: ""
    property int tooltipAlign: Qt.AlignHCenter
    property int tooltipVAlign: Qt.AlignBottom
    signal clicked(var mouse)

    readonly property color __baseColor: Theme.palette.textSecondaryColor
    readonly property color __color: {
        if (mouseArea.pressed && pressedColor.a > 0)
            return pressedColor
        if (mouseArea.containsMouse && hoveredColor.a > 0)
            return hoveredColor
        if (!mouseArea.pressed && !mouseArea.containsMouse && normalColor.a > 0)
            return normalColor
        return __baseColor
    }

    implicitWidth: iconWidth
    implicitHeight: iconHeight

    function __tooltip() {
        return typeof windowTooltip !== "undefined" ? windowTooltip : null
    }

    ColoredImage {
        id: icon
        anchors.centerIn: parent
        width: root.iconWidth
        height: root.iconHeight
        asynchronous: true
        color: Qt.rgba(root.__color.r, root.__color.g, root.__color.b, 1)
        opacity: root.enabled ? root.__color.a : Theme.palette.disabledOpacity
    }
    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onEntered: {
            var tip = root.__tooltip()
            if (tip && root.tooltipText !== "")
                tip.showTooltip(root.tooltipText, root, root.tooltipAlign, root.tooltipVAlign)
        }
        onExited: { var tip = root.__tooltip(); if (tip) tip.hideTooltip() }
        onCanceled: { var tip = root.__tooltip(); if (tip) tip.hideTooltip() }
        onPressed: { var tip = root.__tooltip(); if (tip) tip.hideTooltip() }
        onClicked: {
            root.forceActiveFocus()
            root.clicked(mouse)
            mouse.accepted = !propagateComposedEvents
        }
    }
}
