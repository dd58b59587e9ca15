import QtQuick 2.15
import vantel.gui 1.0 as Gui
import "." as Family

QtObject {
    property QtObject palette: Family.Palette {}
    property QtObject textMetrics: Gui.TextMetrics {
        property int titlePixelSize: pixelSize + 2 + pixelSizeCorrection
        property int smallPixelSize: pixelSize - 3 + pixelSizeCorrection
        property int statusPixelSize: Qt.platform.os === "osx" ? pixelSize - 4 : pixelSize - 2
        property int smallerPixelSize: pixelSize - 4 + pixelSizeCorrection
    }
}
