import QtQuick 2.15
import vantel.gui 1.0 as Gui

// The house pop-up card, placed on a side of an item with a pointer towards it.
Gui.Popup {
    id: root

    property Component contentItem: null
    readonly property alias content: contentLoader.item
    readonly property int __band: 10
    readonly property int __contentMargins: 12

    implicitWidth: Math.max(150, content ? content.width + 2 * __contentMargins : 150)
                   + (__align === Qt.AlignLeft || __align === Qt.AlignRight ? __band : 0)
    implicitHeight: (content ? content.height + 2 * __contentMargins : 200)
                    + (__align === Qt.AlignTop || __align === Qt.AlignBottom ? __band : 0)
    width: implicitWidth
    height: implicitHeight

    openAnimation: NumberAnimation { target: root; property: "opacity"; from: 0; to: 1; duration: 250 }

    // Does nothing without an item; a side other than the four leaves the card where it is.
    function showPopup(alignItem, align, xOffset, yOffset) {
        if (!alignItem)
            return
        __alignItem = alignItem
        __align = align
        __xOffset = xOffset === undefined ? 0 : xOffset
        __yOffset = yOffset === undefined ? 0 : yOffset
        position()
        open()
    }

    function position() {
        if (!__alignItem || !parent)
            return
        var p = __alignItem.mapToItem(parent, 0, 0)
        switch (__align) {
        case Qt.AlignTop:
            x = p.x + (__alignItem.width - width) / 2 + __xOffset
            y = p.y - margin - height
            break
        case Qt.AlignBottom:
            x = p.x + (__alignItem.width - width) / 2 + __xOffset
            y = p.y + __alignItem.height + margin
            break
        case Qt.AlignLeft:
            x = p.x - margin - width
            y = p.y + (__alignItem.height - height) / 2 + __yOffset
            break
        case Qt.AlignRight:
            x = p.x + __alignItem.width + margin
            y = p.y + (__alignItem.height - height) / 2 + __yOffset
            break
        }
    }

    onUpdatePositionRequested: position()

    Rectangle {
        id: card
        anchors.fill: parent
        anchors.topMargin: root.__align === Qt.AlignBottom ? root.__band : 0
        anchors.bottomMargin: root.__align === Qt.AlignTop ? root.__band : 0
        anchors.leftMargin: root.__align === Qt.AlignRight ? root.__band : 0
        anchors.rightMargin: root.__align === Qt.AlignLeft ? root.__band : 0
        color: Gui.Theme.palette.lightBaseColor
        radius: 2
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.04)

        Loader {
            id: contentLoader
            x: root.__contentMargins
            y: root.__contentMargins
            sourceComponent: root.contentItem
        }
    }
}
