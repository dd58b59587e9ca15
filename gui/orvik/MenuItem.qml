import QtQuick 2.15
import QtQuick.Templates 2.15 as T
import vantel.gui 1.0 as Gui

// An entry of the house menu: icon or check mark, text, and an arrow for a sub-menu.
T.MenuItem {
    id: root

    property bool radioSelectable: false
    property bool hidden: false

    checkable: radioSelectable || checkable
    visible: !hidden
    // The menu's arrows stop only on entries it shows.
    activeFocusOnTab: !hidden
    height: visible ? 36 : 0
    width: ListView.view ? ListView.view.width : implicitWidth
    implicitWidth: Math.max(200, 44 + label.implicitWidth + 8 + (subMenu ? 28 : 0))
    implicitHeight: 36
    padding: 8
    hoverEnabled: true
    opacity: enabled ? 1 : Gui.Theme.palette.disabledOpacity

    indicator: Gui.ColoredImage {
        objectName: "menuItemIndicator"
        x: root.leftPadding
        anchors.verticalCenter: parent.verticalCenter
        width: 20
        height: 20
        source: root.checkable
                ? (root.radioSelectable ? (root.checked ? "qrc:/image/checkmark-small.png" : "")
                                        : (root.checked ? "qrc:/image/checkbox-checked.png" : "qrc:/image/checkbox.png"))
                : root.icon.source
        color: root.checkable ? "#00000000" : Gui.Theme.palette.textColor
    }

    arrow: Gui.ColoredImage {
        x: root.width - width - root.rightPadding
        anchors.verticalCenter: parent.verticalCenter
        width: 20
        height: 20
        visible: root.subMenu
        source: "qrc:/image/arrow-right.png"
        color: Gui.Theme.palette.textColor
    }

    contentItem: Text {
        id: label
        leftPadding: 44 - root.leftPadding
        text: root.text
        font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
        color: Gui.Theme.palette.textColor
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 36
        color: root.pressed && !root.subMenu ? Gui.Theme.palette.listPressedColor
             // The entry the keyboard is on: the last one hovered, or the one the arrows reached.
             : root.highlighted ? Gui.Theme.palette.listHoveredColor : "transparent"
    }
}
