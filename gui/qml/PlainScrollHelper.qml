import QtQuick 2.15

// Scrolls `flickable` by the wheel's angle, without the flick animation, clamped to its
// content.
WheelHandler {
    id: root
    property Flickable flickable: null

    acceptedButtons: Qt.NoButton

    onWheel: {
        if (!flickable)
            return
        var atStart = flickable.contentY <= 0
        var atEnd = flickable.contentY >= flickable.contentHeight - flickable.height
        var delta = event.angleDelta.y
        if ((delta > 0 && atStart) || (delta < 0 && atEnd))
            return
        var y = flickable.contentY - delta
        var end = Math.max(0, flickable.contentHeight - flickable.height)
        flickable.contentY = Math.max(0, Math.min(end, y))
    }
}
