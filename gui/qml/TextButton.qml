import QtQuick 2.15
import QtQuick.Templates 2.15 as T
import vantel.gui 1.0

// A flat text button, upper case by default, with an optional icon at the left.
T.Button {
    id: root

    property url iconSource: ""
    property color color: Theme.palette.textSecondaryColor
    property color hoveredColor: Theme.palette.textColor
    property color pressedColor: Theme.palette.textColor
    property bool uppercase: true
    property alias lineHeight: label.lineHeight
    property alias lineHeightMode: label.lineHeightMode
    property int cursorShape: Qt.PointingHandCursor
    // The label is one line, elided past this width.
    property real maximumTextWidth: Infinity

    readonly property color __color: pressed ? pressedColor : hovered ? hoveredColor : color

    hoverEnabled: true
    font.letterSpacing: uppercase ? 0.6 : 0.5
    font.pixelSize: uppercase ? Theme.textMetrics.h4PixelSize : Theme.textMetrics.pixelSize
    font.capitalization: uppercase ? Font.AllUppercase : Font.MixedCase
    font.weight: Theme.textMetrics.fontWeightMedium
    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    padding: 0

    // Every override set is restored once, also when the button goes away while hovered.
    property bool __cursorSet: false
    onHoveredChanged: {
        if (hovered && !__cursorSet) {
            GlobalCursorShape.setGlobalCursorShape(cursorShape)
            __cursorSet = true
        } else if (!hovered && __cursorSet) {
            GlobalCursorShape.restoreCursorShape()
            __cursorSet = false
        }
    }
    Component.onDestruction: {
        if (__cursorSet)
            GlobalCursorShape.restoreCursorShape()
    }

    contentItem: Row {
        opacity: root.enabled ? 1 : Theme.palette.disabledOpacity
        spacing: icon.status === Image.Ready ? (root.uppercase ? 6 : 8) : 0
        ColoredImage {
            id: icon
            source: root.iconSource
            color: root.__color
            visible: status === Image.Ready
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            id: label
            objectName: "textButtonLabel"
            width: Math.max(0, Math.min(implicitWidth, root.maximumTextWidth))
            text: root.text
            font: root.font
            color: root.__color
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
        }
    }
}
