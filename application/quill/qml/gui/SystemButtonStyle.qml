import QtQuick 2.15
import QtQuick.Controls.Styles 1.4
import QtQuick.Controls.Private 1.0 as Private

// Draws a SystemButton as the desktop's own button or tool button.
ButtonStyle {
    background: Private.StyleItem {
        anchors.fill: parent
        elementType: control.type === "toolbutton" || control.type === "button" ? control.type
                   : Qt.platform.os === "osx" ? "toolbutton" : "button"
        on: control.checkable && control.checked
        sunken: control.pressed
        raised: control.hovered && !(control.checkable && control.checked)
        hover: control.hovered
        hasFocus: control.activeFocus
        hints: control.styleHints
        opacity: control.pressed ? control.pressedOpacity
               : control.hovered ? control.hoveredOpacity : control.normalOpacity
    }
    label: Item {}
}
