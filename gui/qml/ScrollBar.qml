import QtQuick 2.15

// The classic scroll bar: up and down buttons around a groove with a draggable handle, along
// the right edge of `flickable`, shown only when its content is taller than the view.
Item {
    id: root

    property Flickable flickable: null
    readonly property int handleSize: 20
    readonly property real __viewHeight: flickable ? flickable.height : 0
    readonly property real __contentHeight: flickable ? flickable.contentHeight : 0
    readonly property real __scrollRange: Math.max(0, __contentHeight - __viewHeight)
    readonly property real __grooveHeight: groove.height
    readonly property real __handleHeight: __contentHeight > 0
        ? Math.max(handleSize, __grooveHeight * __viewHeight / __contentHeight) : handleSize

    width: handleSize + 4
    visible: !!flickable && __contentHeight > __viewHeight
    anchors.right: flickable ? flickable.right : undefined
    anchors.top: flickable ? flickable.top : undefined
    anchors.bottom: flickable ? flickable.bottom : undefined
    anchors.margins: 1

    // Keeps the content inside its bounds.
    function scrollTo(y) {
        if (!flickable)
            return
        flickable.contentY = Math.max(0, Math.min(__scrollRange, y))
    }
    function scrollBy(delta) {
        if (flickable)
            scrollTo(flickable.contentY + delta)
    }

    Rectangle {
        anchors.fill: parent
        color: "gray"
        opacity: 0.85
        border.width: 1
        border.color: "darkgray"
        radius: 2
    }

    Item {
        id: upButton
        objectName: "scrollUp"
        x: 2
        y: 2
        width: root.handleSize
        height: root.handleSize
        Text {
            anchors.centerIn: parent
            rotation: 180
            text: "V"
            color: upArea.pressed ? "blue" : "black"
        }
        MouseArea {
            id: upArea
            anchors.fill: parent
            onClicked: root.scrollBy(-root.__viewHeight / 4)
        }
    }

    Item {
        id: downButton
        objectName: "scrollDown"
        x: 2
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 2
        width: root.handleSize
        height: root.handleSize
        Text {
            anchors.centerIn: parent
            text: "V"
            color: downArea.pressed ? "blue" : "black"
        }
        MouseArea {
            id: downArea
            anchors.fill: parent
            onClicked: root.scrollBy(root.__viewHeight / 4)
        }
    }

    Item {
        id: groove
        objectName: "groove"
        x: 2
        anchors.top: upButton.bottom
        anchors.bottom: downButton.top
        width: root.handleSize

        // A click beside the handle jumps to the same share of the content.
        MouseArea {
            anchors.fill: parent
            onClicked: {
                var share = Math.max(0, Math.min(1, (mouse.y - root.__handleHeight / 2)
                                                    / Math.max(1, groove.height - root.__handleHeight)))
                root.scrollTo(share * root.__scrollRange)
            }
        }

        Rectangle {
            id: handle
            objectName: "handle"
            width: parent.width
            height: root.__handleHeight
            radius: 2
            color: handleArea.pressed ? "blue" : "black"
            opacity: root.flickable && root.flickable.moving ? 0.65 : 0.35
            Behavior on opacity { NumberAnimation { duration: 150 } }
            y: root.__scrollRange > 0 && root.flickable
               ? root.flickable.contentY / root.__scrollRange * (groove.height - height) : 0

            MouseArea {
                id: handleArea
                anchors.fill: parent
                drag.target: dragProxy
                drag.axis: Drag.YAxis
                drag.minimumY: 0
                drag.maximumY: groove.height - handle.height
            }
        }
        // Dragged in place of the handle, whose y stays bound to the content position.
        Item {
            id: dragProxy
            width: handle.width
            height: handle.height
            onYChanged: {
                if (handleArea.drag.active)
                    root.scrollTo(y / Math.max(1, groove.height - handle.height) * root.__scrollRange)
            }
            Connections {
                target: handleArea
                function onPressed() { dragProxy.y = handle.y }
            }
        }
    }
}
