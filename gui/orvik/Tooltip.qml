import QtQuick 2.15
import QtGraphicalEffects 1.15
import vantel.gui 1.0 as Gui

// The window tool tip: one per window, shown next to an item on request after a short rest,
// hidden again after a while unless asked to stay. Texts wider than maxLineWidth wrap.
Gui.Tooltip {
    id: root

    readonly property int showDelay: 500
    readonly property int fadeDuration: 50
    readonly property int visibleDuration: 4000
    property int textAlignment: Text.AlignLeft
    property real __arrowOffset: width / 2
    readonly property bool __above: __valignment !== Qt.AlignBottom
    readonly property color __fill: Gui.Theme.palette.lightBaseColor
    readonly property color __border: Gui.Theme.palette.borderColor

    z: 10000
    width: label.width + 32
    height: label.height + 16

    animationShow: SequentialAnimation {
        PropertyAction { target: root; property: "opacity"; value: 0 }
        PauseAnimation { duration: root.showDelay }
        NumberAnimation { target: root; property: "opacity"; to: 1; duration: root.fadeDuration }
        PauseAnimation { duration: root.visibleDuration }
        NumberAnimation { target: root; property: "opacity"; to: 0; duration: root.fadeDuration }
    }
    keepVisibleAnimationShow: SequentialAnimation {
        PropertyAction { target: root; property: "opacity"; value: 0 }
        PauseAnimation { duration: root.showDelay }
        NumberAnimation { target: root; property: "opacity"; to: 1; duration: root.fadeDuration }
    }
    animationHide: NumberAnimation {
        target: root; property: "opacity"; to: 0; duration: root.fadeDuration
    }

    onShowTooltipRequested: show(text, item, alignment, valighment, keepVisible, textAlignment)

    // The label width for a text measured `measured` px wide on its widest line.
    function layoutWidth(measured, multiLine) {
        var width = measured
        if (!multiLine && width < maxLineWidth)
            width = Math.min(maxLineWidth, width + (Qt.platform.os === "osx" ? 0 : 2))
        if (width > maxLineWidth) {
            var k = Math.floor(width / maxLineWidth)
            return k <= 2 ? width / 4 : maxLineWidth
        }
        return width
    }

    // An empty text leaves the tool tip as it is.
    function show(text, item, alignment, valignment, keepVisible, textAlignment) {
        if (!text)
            return
        updateText(text)
        root.textAlignment = textAlignment === undefined ? Text.AlignLeft : textAlignment
        __alignment = alignment === undefined ? Qt.AlignHCenter : alignment
        __valignment = valignment === undefined ? Qt.AlignBottom : valignment
        if (item && parent)
            position(item)
        animationHide.stop()
        if (keepVisible) {
            animationShow.stop()
            keepVisibleAnimationShow.restart()
        } else {
            keepVisibleAnimationShow.stop()
            animationShow.restart()
        }
    }

    // Replaces the text and lays it out again, leaving the tool tip where it is.
    function updateText(text) {
        root.text = text
        var lines = text.split("\n")
        var widest = 0
        for (var i = 0; i < lines.length; ++i) {
            metrics.text = lines[i]
            widest = Math.max(widest, metrics.advanceWidth)
        }
        label.width = layoutWidth(widest, lines.length > 1)
    }

    function position(item) {
        var p = item.mapToItem(parent, 0, 0)
        if (__alignment === Qt.AlignLeft)
            x = p.x - 16
        else if (__alignment === Qt.AlignRight)
            x = p.x + item.width + 16 - width
        else
            x = p.x + (item.width - width) / 2
        y = __valignment === Qt.AlignBottom ? p.y + item.height + 9 : p.y - 9 - height
        __arrowOffset = item.width / 2 + 16
    }

    TextMetrics {
        id: metrics
        font: label.font
    }

    Rectangle {
        id: card
        objectName: "tooltipCard"
        anchors.fill: parent
        anchors.topMargin: root.__above ? 0 : 3
        anchors.bottomMargin: root.__above ? 3 : 0
        color: root.__fill
        border.width: 1
        border.color: root.__border
        radius: 2
        // The shadow is built the first time the card shows, and kept: a card not shown yet
        // costs the first frame no effect to build or shader to compile.
        property bool __shown: false
        onVisibleChanged: if (visible) __shown = true
        layer.enabled: (__shown || visible) && GraphicsInfo.api !== GraphicsInfo.Software
        layer.effect: DropShadow {
            objectName: "tooltipShadow"
            color: Qt.rgba(0, 0, 0, 0.1); verticalOffset: 4; radius: 5; samples: 11
        }
    }

    // Turned about its top-left corner, the square's corner at (x, y) is the arrow's tip: at
    // 45° it points up from a card below the item, at 225° down from a card above it.
    Rectangle {
        id: arrow
        objectName: "tooltipArrow"
        width: 12
        height: 12
        x: root.__alignment === Qt.AlignLeft ? root.__arrowOffset
         : root.__alignment === Qt.AlignRight ? root.width - root.__arrowOffset
         : root.width / 2
        y: root.__valignment === Qt.AlignBottom ? -8
         : root.__valignment === Qt.AlignTop ? root.height + 6
         : root.height - 12
        transformOrigin: Item.TopLeft
        rotation: root.__above ? 225 : 45
        color: root.__fill
        border.width: 1
        border.color: root.__border
    }
    // Covers the arrow's inner border, one pixel in from the card's, so the arrow and the card
    // read as one shape.
    Rectangle {
        objectName: "tooltipArrowCover"
        width: 14
        height: 14
        x: arrow.x - width / 2
        y: root.__above ? card.y + card.height - 1 - height : card.y + 1
        color: root.__fill
    }

    Text {
        id: label
        objectName: "tooltipLabel"
        anchors.centerIn: card
        text: root.text
        wrapMode: Text.Wrap
        horizontalAlignment: root.textAlignment
        color: Gui.Theme.palette.popupTextColor
        font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
    }
}
