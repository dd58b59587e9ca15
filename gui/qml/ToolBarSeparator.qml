import QtQuick 2.15

Item {
    SystemPalette { id: systemPalette }
    width: 7
    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 3
        width: 1
        height: Math.max(0, parent.height - 6)
        color: Qt.rgba(systemPalette.windowText.r, systemPalette.windowText.g,
                       systemPalette.windowText.b, 0.18)
    }
}
