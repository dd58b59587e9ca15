import QtQuick 2.15
import QtGraphicalEffects 1.15
import vantel.gui 1.0 as Gui

// The house pop-up card, placed on a side of an item with a pointer towards it.
Gui.Popup {
    id: root

    property Component contentItem: null
    readonly property alias content: contentLoader.item
    readonly property int __band: 10
    readonly property int __contentMargins: 12
    readonly property color __fill: Gui.Theme.palette.lightBaseColor
    readonly property color __border: Qt.rgba(0, 0, 0, 0.04)
    readonly property bool __aboveOrBelow: __align === Qt.AlignTop || __align === Qt.AlignBottom
    readonly property bool __beside: __align === Qt.AlignLeft || __align === Qt.AlignRight
    // On the card's edge towards the item, opposite the item's middle: the card was moved by
    // the offset, the pointer is not.
    readonly property point __pointerCentre: {
        switch (__align) {
        case Qt.AlignTop: return Qt.point(width / 2 - __xOffset, height - __band)
        case Qt.AlignBottom: return Qt.point(width / 2 - __xOffset, __band)
        case Qt.AlignLeft: return Qt.point(width - __band, height / 2 - __yOffset)
        case Qt.AlignRight: return Qt.point(__band, height / 2 - __yOffset)
        }
        return Qt.point(width / 2, height / 2)
    }

    implicitWidth: Math.max(150, content ? content.width + 2 * __contentMargins : 150)
                   + (__beside ? __band : 0)
    implicitHeight: (content ? content.height + 2 * __contentMargins : 200)
                    + (__aboveOrBelow ? __band : 0)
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

    // The card and its pointer make one shape, shadowed together. Software drawing has no
    // shaders: there the card keeps its border and goes without a shadow.
    Item {
        id: frame
        objectName: "popupFrame"
        anchors.fill: parent
        // The shadow is built the first time the card shows, and kept: a card not shown yet
        // costs the first frame no effect to build or shader to compile.
        property bool __shown: false
        onVisibleChanged: if (visible) __shown = true
        layer.enabled: (__shown || visible) && GraphicsInfo.api !== GraphicsInfo.Software
        layer.effect: DropShadow {
            objectName: "popupShadow"
            color: Qt.rgba(0, 0, 0, 0.1); verticalOffset: 4; radius: 5; samples: 11
        }

        Rectangle {
            id: card
            objectName: "popupCard"
            anchors.fill: parent
            anchors.topMargin: root.__align === Qt.AlignBottom ? root.__band : 0
            anchors.bottomMargin: root.__align === Qt.AlignTop ? root.__band : 0
            anchors.leftMargin: root.__align === Qt.AlignRight ? root.__band : 0
            anchors.rightMargin: root.__align === Qt.AlignLeft ? root.__band : 0
            color: root.__fill
            radius: 2
            border.width: 1
            border.color: root.__border
        }
        // Turned by 45° its half diagonal is the band: centred on the card's edge, its tip
        // reaches the band's outer side.
        Rectangle {
            id: pointer
            objectName: "popupPointer"
            visible: root.__aboveOrBelow || root.__beside
            width: root.__band * Math.SQRT2
            height: width
            x: root.__pointerCentre.x - width / 2
            y: root.__pointerCentre.y - height / 2
            rotation: 45
            radius: 1
            color: root.__fill
            border.width: 1
            border.color: root.__border
        }
        // Covers the pointer's half inside the card, one pixel in from the card's border.
        Rectangle {
            objectName: "popupPointerCover"
            visible: root.__aboveOrBelow || root.__beside
            width: 18
            height: 18
            x: root.__align === Qt.AlignRight ? root.__band + 1
             : root.__align === Qt.AlignLeft ? root.width - root.__band - 1 - width
             : root.__pointerCentre.x - width / 2
            y: root.__align === Qt.AlignBottom ? root.__band + 1
             : root.__align === Qt.AlignTop ? root.height - root.__band - 1 - height
             : root.__pointerCentre.y - height / 2
            color: root.__fill
        }
    }

    Loader {
        id: contentLoader
        x: card.x + root.__contentMargins
        y: card.y + root.__contentMargins
        sourceComponent: root.contentItem
    }
}
