import QtQuick 2.15
import QtQuick 2.15 as Q

// Font sizes and line heights of the controls.
QtObject {
    readonly property bool macOS: Qt.platform.os === "osx"
    readonly property Q.TextMetrics measured: Q.TextMetrics { text: "W" }

    property int pixelSizeCorrection: macOS ? 0 : 1
    property int pixelSize: macOS ? Qt.application.font.pixelSize : 8
    property int h1PixelSize: pixelSize + 10
    property int h2PixelSize: pixelSize + 6
    property int h3PixelSize: h2PixelSize
    property int h4PixelSize: h2PixelSize
    property int h1LineHeight: 24
    property int h2LineHeight: 20
    property int h3LineHeight: h2LineHeight
    property int h4LineHeight: h2LineHeight
    property real letterSpacing: measured.font.letterSpacing
    property int fontWeightMedium: Qt.platform.os === "windows" ? Font.DemiBold : Font.Medium
    property real textHeight: measured.height
}
