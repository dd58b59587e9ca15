import QtQuick 2.15

Rectangle {
    SystemPalette { id: systemPalette }
    width: 320
    height: 240
    color: systemPalette.window
}
