import QtQuick 2.15
import QtQuick.Templates 2.15 as T
import QtQuick.Window 2.15
import QtGraphicalEffects 1.15
import vantel.gui 1.0 as Gui

// A split button: the left part runs the current choice (buttonClicked), the rightmost 40 px
// open the list of choices.
Gui.ComboBox {
    id: root

    property color backgroundColor: Gui.Theme.palette.lightGrayBaseColor
    property color hoveredColor: Gui.Theme.palette.listHoveredColor
    property color pressedColor: Gui.Theme.palette.listPressedColor
    readonly property int __arrowWidth: 40

    signal buttonClicked()

    implicitWidth: 200
    implicitHeight: 40
    leftPadding: 10
    rightPadding: (__arrowWidth - indicator.width) / 2
    contentHorizontalPadding: 10
    font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
    indicatorSource: popup.visible ? "qrc:/image/arrow-up.png" : "qrc:/image/arrow-down.png"
    opacity: 1

    contentItem: Text {
        objectName: "displayText"
        text: root.displayText
        font: root.font
        color: root.contentItemTextColor
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        objectName: "dropdownBackground"
        color: !root.enabled ? root.backgroundColor
             : root.pressed || mainArea.pressed ? root.pressedColor
             : root.hovered ? root.hoveredColor : root.backgroundColor
        opacity: root.enabled ? 1 : Gui.Theme.palette.disabledOpacity
        radius: 2
        Rectangle {
            objectName: "separator"
            x: parent.width - root.__arrowWidth - 1
            width: 1
            height: parent.height
            color: Gui.Theme.palette.lightBaseColor
        }
    }

    // Reached with the keyboard: Space opens the choices, the arrows change the current one.
    FocusRing {
        itemRadius: 2
        visible: root.visualFocus
    }

    // Over everything but the arrow: a click there runs the choice instead of opening the list.
    MouseArea {
        id: mainArea
        objectName: "mainButton"
        width: root.width - root.__arrowWidth - 1
        height: root.height
        enabled: root.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: root.buttonClicked()
    }

    popup: T.Popup {
        y: root.height + 4
        width: root.width
        implicitHeight: Math.min(contentItem.implicitHeight,
                                 root.Window.height > 0 ? root.Window.height : 10000)
        padding: 0
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: root.popup.visible ? root.delegateModel : null
            currentIndex: root.highlightedIndex
            interactive: contentHeight > height
        }
        background: Rectangle {
            color: root.backgroundColor
            radius: 2
            // The shadow is built the first time the card shows, and kept: a card not shown yet
            // costs the first frame no effect to build or shader to compile.
            property bool __shown: false
            onVisibleChanged: if (visible) __shown = true
            layer.enabled: (__shown || visible) && GraphicsInfo.api !== GraphicsInfo.Software
            layer.effect: DropShadow {
                color: Qt.rgba(0, 0, 0, 0.1); verticalOffset: 4; radius: 5; samples: 11
            }
        }
    }
}
