import QtQuick 2.15
import QtQuick.Templates 2.15 as T
import QtQuick.Window 2.15
import vantel.gui 1.0 as Gui

// The house combo box: framed, h2 text, arrow indicator, list 4 px below.
T.ComboBox {
    id: root

    implicitWidth: 200
    implicitHeight: 40
    padding: 8
    hoverEnabled: true
    font.pixelSize: Gui.Theme.textMetrics.h2PixelSize

    delegate: T.ItemDelegate {
        width: root.width
        height: root.height
        highlighted: root.highlightedIndex === index
        contentItem: Text {
            text: modelData
            font: root.font
            color: Gui.Theme.palette.textColor
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            anchors.fill: parent
            anchors.margins: 1
            color: !parent.highlighted ? "transparent"
                 : parent.pressed ? Gui.Theme.palette.listPressedColor
                                  : Gui.Theme.palette.listHoveredColor
        }
    }

    indicator: Gui.ColoredImage {
        x: root.width - width - root.rightPadding
        anchors.verticalCenter: parent.verticalCenter
        source: root.popup.visible ? "qrc:/image/arrow-up.png" : "qrc:/image/arrow-down.png"
        color: Gui.Theme.palette.textColor
    }

    contentItem: Text {
        objectName: "displayText"
        text: root.displayText
        font: root.font
        color: Gui.Theme.palette.textColor
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        rightPadding: 26
    }

    background: Rectangle {
        color: root.pressed ? Gui.Theme.palette.grayBaseColor
             : root.hovered || root.popup.visible ? Gui.Theme.palette.hoveredColor
                                                  : Gui.Theme.palette.lightBaseColor
        border.width: root.hovered || root.popup.visible ? 0 : 1
        border.color: Gui.Theme.palette.borderColor
        radius: 2
    }

    popup: T.Popup {
        y: root.height + 4
        width: root.width
        topPadding: 8
        bottomPadding: 8
        implicitHeight: Math.min(Math.min(contentItem.implicitHeight, 240) + topPadding + bottomPadding,
                                 root.Window.height > 0 ? root.Window.height : 10000)
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: root.popup.visible ? root.delegateModel : null
            currentIndex: root.highlightedIndex
            highlightMoveDuration: 0
            interactive: contentHeight > height
        }
        background: Rectangle {
            color: Gui.Theme.palette.lightBaseColor
            radius: 2
            border.width: 0.5
            border.color: Gui.Theme.palette.borderColor
        }
    }
}
