import QtQuick 2.15
import vantel.gui 1.0 as Gui

Rectangle {
    width: 60
    height: 60
    radius: 30
    color: Gui.Theme.palette.primaryColor
    Image {
        anchors.centerIn: parent
        source: "qrc:/image/tick.png"
    }
}
