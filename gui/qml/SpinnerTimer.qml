pragma Singleton
import QtQuick 2.15

// One clock for every spinner: a turn a second in 18 degree steps.
Timer {
    property real rotation: 0
    interval: 50
    repeat: true
    running: true
    onTriggered: rotation = (rotation + 18) % 360
}
