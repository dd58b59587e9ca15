import QtQuick 2.15
import QtQuick.Templates 2.15 as T
import QtQuick.Window 2.15
import QtGraphicalEffects 1.15
import vantel.gui 1.0 as Gui
import "." as Kit

// The house combo box: framed, h2 text, arrow indicator; the list opens 4 px below on a card
// with a shadow, and scrolls with the kit's scroll bar when its entries do not fit.
Gui.ComboBox {
    id: root

    implicitWidth: 200
    implicitHeight: 40
    padding: 8
    contentHorizontalPadding: 8
    font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
    indicatorSource: popup.visible ? "qrc:/image/arrow-up.png" : "qrc:/image/arrow-down.png"

    background: Rectangle {
        color: root.pressed ? Gui.Theme.palette.grayBaseColor
             : root.hovered || root.popup.visible ? Gui.Theme.palette.hoveredColor
                                                  : Gui.Theme.palette.lightBaseColor
        border.width: root.hovered || root.popup.visible ? 0 : 1
        border.color: Gui.Theme.palette.borderColor
        radius: 2
    }

    // Reached with the keyboard: Space opens the list, the arrows change the choice.
    FocusRing {
        itemRadius: 2
        visible: root.visualFocus
    }

    popup: T.Popup {
        y: root.height + 4
        width: root.width
        topPadding: 8
        bottomPadding: 8
        implicitHeight: Math.min(Math.min(contentItem.implicitHeight, 240) + topPadding + bottomPadding,
                                 root.Window.height > 0 ? root.Window.height : 10000)
        contentItem: ListView {
            objectName: "comboList"
            clip: true
            implicitHeight: contentHeight
            model: root.popup.visible ? root.delegateModel : null
            currentIndex: root.highlightedIndex
            highlightMoveDuration: 0
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            T.ScrollBar.vertical: Kit.ScrollBar {
                objectName: "comboScrollBar"
                background: Rectangle { color: Gui.Theme.palette.lightBaseColor }
            }
        }
        background: Rectangle {
            objectName: "comboListBackground"
            color: Gui.Theme.palette.lightBaseColor
            radius: 2
            border.width: 0.5
            border.color: Gui.Theme.palette.borderColor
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
