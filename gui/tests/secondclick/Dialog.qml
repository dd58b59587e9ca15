import QtQuick 2.15
import QtQuick.Window 2.15

// A window of its own over the scene, closed by a click on it.
MouseArea {
    width: 120
    height: 80
    property var log: []
    onPressed: log = log.concat(["dialog"])
    onClicked: Window.window.close()
}
