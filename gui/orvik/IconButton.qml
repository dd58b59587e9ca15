import QtQuick 2.15
import vantel.gui 1.1 as Gui

// The house icon button: the generic one on a round background that lights up on hover and
// press.
Rectangle {
    id: root

    property alias iconSource: button.iconSource
    property alias iconWidth: button.iconWidth
    property alias iconHeight: button.iconHeight
    property alias iconRotation: button.iconRotation
    property alias cursorShape: button.cursorShape
    property alias normalColor: button.normalColor
    property alias hoveredColor: button.hoveredColor
    property alias pressedColor: button.pressedColor
    property alias propagateComposedEvents: button.propagateComposedEvents
    property alias containsMouse: button.containsMouse
    property alias containsPress: button.containsPress
    property alias tooltipText: button.tooltipText
    property alias tooltipAlign: button.tooltipAlign
    property alias tooltipVAlign: button.tooltipVAlign
    property bool backgroundVisible: true
    property color backgroundHoveredColor: Gui.Theme.palette.mediumGrayBaseColorWithAlpha
    property color backgroundPressedColor: Gui.Theme.palette.darkGrayBaseColor
    signal clicked(var mouse)

    // Shown again where the pointer stood still (the search button hides itself when clicked),
    // the mouse areas count themselves hovered but hear no leave once the pointer goes: the
    // button draws at rest until the pointer moves over it.
    readonly property bool __pointerOver: button.containsMouse || backgroundArea.containsMouse
    property bool __hoverStale: false
    on__PointerOverChanged: __hoverStale = false
    onVisibleChanged: __hoverStale = visible && __pointerOver

    implicitWidth: button.iconWidth * 1.4
    implicitHeight: button.iconHeight * 1.4
    radius: height / 2
    color: !backgroundVisible ? "transparent"
         : (button.containsPress || backgroundArea.pressed) ? backgroundPressedColor
         : (__pointerOver && !__hoverStale) ? backgroundHoveredColor
         : "transparent"

    MouseArea {
        id: backgroundArea
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: button.cursorShape
        onClicked: root.clicked(mouse)
        onPositionChanged: root.__hoverStale = false
    }

    Gui.IconButton {
        id: button
        anchors.centerIn: parent
        normalColor: Gui.Theme.palette.textColor
        // The icon's click takes the focus; it belongs to the round button, which a view draws
        // as having the keyboard, not to the icon inside, which shows nothing.
        onClicked: {
            root.forceActiveFocus(Qt.MouseFocusReason)
            root.clicked(mouse)
        }
    }
}
