import QtQuick 2.15
import vantel.gui 1.0 as Gui

// The window tool tip: one per window, shown next to an item on request. Texts wider than
// maxLineWidth wrap.
Item {
    id: root

    property string text: ""
    readonly property int maxLineWidth: 320
    property int __alignment: Qt.AlignHCenter
    property int __valignment: Qt.AlignBottom

    signal showTooltipRequested(string text, var item, int alignment, int valignment,
                                bool keepVisible, int textAlignment)

    opacity: 0
    visible: opacity > 0
    z: 10000
    width: label.width + 32
    height: label.height + 16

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

    function showTooltip(text, item, alignment, valignment, keepVisible, textAlignment) {
        if (!text || !item)
            return
        root.text = text
        __alignment = alignment === undefined ? Qt.AlignHCenter : alignment
        __valignment = valignment === undefined ? Qt.AlignBottom : valignment
        metrics.text = text
        label.width = layoutWidth(metrics.advanceWidth, text.indexOf("\n") >= 0 ? true : false)
        var p = item.mapToItem(root.parent, 0, 0)
        if (__alignment === Qt.AlignLeft)
            x = p.x - 16
        else if (__alignment === Qt.AlignRight)
            x = p.x + item.width + 16 - width
        else
            x = p.x + (item.width - width) / 2
        y = __valignment === Qt.AlignBottom ? p.y + item.height + 9 : p.y - 9 - height
        hideAnimation.stop()
        showAnimation.restart()
        showTooltipRequested(text, item, __alignment, __valignment, !!keepVisible,
                             textAlignment === undefined ? Text.AlignHCenter : textAlignment)
    }

    function hideTooltip() {
        showAnimation.stop()
        hideAnimation.restart()
    }

    TextMetrics {
        id: metrics
        font: label.font
    }

    NumberAnimation { id: showAnimation; target: root; property: "opacity"; to: 1; duration: 150 }
    NumberAnimation { id: hideAnimation; target: root; property: "opacity"; to: 0; duration: 150 }

    Rectangle {
        anchors.fill: parent
        color: Gui.Theme.palette.lightBaseColor
        border.width: 1
        border.color: Gui.Theme.palette.borderColor
        radius: 2
    }
    Text {
        id: label
        objectName: "tooltipLabel"
        anchors.centerIn: parent
        text: root.text
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: Gui.Theme.palette.popupTextColor !== undefined ? Gui.Theme.palette.popupTextColor
                                                              : Gui.Theme.palette.textColor
        font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
    }
}
