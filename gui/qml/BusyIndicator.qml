import QtQuick 2.15

// A picture turning once per period while running; fades in and out with running.
ColoredImage {
    id: root
    property bool running: true
    property int period: 800

    opacity: running ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 100 } }

    RotationAnimator on rotation {
        from: 0
        to: 360
        duration: root.period
        loops: Animation.Infinite
        running: root.visible && (root.running || root.opacity > 0)
    }
}
