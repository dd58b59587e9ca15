import QtQuick 2.15
import vantel.gui 1.0 as Gui

AnimatedImage {
    width: 28
    height: 28
    asynchronous: true
    cache: false
    playing: visible
    source: Gui.Theme.palette.darkTheme ? "qrc:/image/white-spinner.gif" : "qrc:/image/spinner.gif"
}
