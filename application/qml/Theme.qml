import QtQuick 2.15
import vantel.gui 1.0 as Gui
import vantel.gui.orvik 1.0 as Kit

// The product's theme, which every view gets as "themeContext": the control kit's, with the
// product's primary colour, two background colours and a base pixel size of 8.
Kit.Theme {
    palette: Kit.Palette {
        primaryColor: "#9C72DA"
        property color backgroundColor: "#FFEFEB"
        property color backgroundSecondaryColor: "#F0E9FB"
    }
    textMetrics: Gui.TextMetrics {
        pixelSize: 8
    }
}
