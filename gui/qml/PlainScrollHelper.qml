import QtQuick 2.15

// Scrolls `flickable` by the wheel's angle, without the flick animation, clamped to its
// content and the margins it keeps round it.
WheelHandler {
    id: root
    property Flickable flickable: null

    acceptedButtons: Qt.NoButton

    onWheel: {
        if (!flickable)
            return
        // The content's ends, with the margins the flickable keeps around it.
        var start = flickable.originY - flickable.topMargin
        var end = Math.max(start, flickable.originY + flickable.contentHeight
                                  + flickable.bottomMargin - flickable.height)
        var delta = event.angleDelta.y
        if ((delta > 0 && flickable.contentY <= start) || (delta < 0 && flickable.contentY >= end))
            return
        flickable.contentY = Math.max(start, Math.min(end, flickable.contentY - delta))
    }
}
