import QtQuick 2.15
import vantel.gui 1.0 as Gui
import vantel.gui.orvik 1.0 as Kit

// The kit's icon button, also reached with Tab and pressed with Space or Return; a ring in
// the primary colour shows that it has the keyboard.
Kit.IconButton {
    id: root

    activeFocusOnTab: true
    border.width: activeFocus ? 1 : 0
    border.color: Gui.Theme.palette.primaryColor

    Keys.onSpacePressed: root.clicked(null)
    Keys.onReturnPressed: root.clicked(null)
    Keys.onEnterPressed: root.clicked(null)
}
