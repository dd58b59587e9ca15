import QtQuick 2.15
import vantel.gui 1.0 as Gui
import "." as Kit

// The house theme; the application publishes one as "themeContext".
QtObject {
    property QtObject palette: Kit.Palette {}
    property QtObject textMetrics: Gui.TextMetrics {
        property int titlePixelSize: pixelSize + 2 + pixelSizeCorrection
        property int smallPixelSize: pixelSize - 3 + pixelSizeCorrection
        property int statusPixelSize: Qt.platform.os === "osx" ? pixelSize - 4 : pixelSize - 2
        property int smallerPixelSize: pixelSize - 4 + pixelSizeCorrection
    }
    // The kit's ring round an item the keyboard reached, lent to a view's own controls while
    // the ring itself stays inside the kit. A Loader sized like the item makes it: the ring
    // draws 3 px outside the loader; the owner sets `itemRadius` and the loader's `visible`.
    readonly property Component focusRing: Component {
        Item {
            property alias itemRadius: ring.itemRadius
            Kit.FocusRing { id: ring }
        }
    }
}
