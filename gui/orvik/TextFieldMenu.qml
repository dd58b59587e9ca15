import QtQuick 2.15
import "." as Kit

// The edit menu of a text field; every entry hands the focus back to the field.
Kit.Menu {
    id: root
    property var textField: null

    function __done() {
        if (textField)
            textField.forceActiveFocus()
    }

    Kit.MenuItem {
        text: qsTr("Undo")
        enabled: root.textField !== null && root.textField.canUndo
        onTriggered: { root.textField.undo(); root.__done() }
    }
    Kit.MenuItem {
        text: qsTr("Redo")
        enabled: root.textField !== null && root.textField.canRedo
        onTriggered: { root.textField.redo(); root.__done() }
    }
    Kit.MenuSeparator {}
    Kit.MenuItem {
        text: qsTr("Cut")
        enabled: root.textField !== null && !root.textField.readOnly && root.textField.selectedText !== ""
        onTriggered: { root.textField.cut(); root.__done() }
    }
    Kit.MenuItem {
        text: qsTr("Copy")
        enabled: root.textField !== null && root.textField.selectedText !== ""
        onTriggered: { root.textField.copy(); root.__done() }
    }
    Kit.MenuItem {
        text: qsTr("Paste")
        enabled: root.textField !== null && root.textField.canPaste
        onTriggered: { root.textField.paste(); root.__done() }
    }
    Kit.MenuSeparator {}
    Kit.MenuItem {
        objectName: "selectAll"
        text: qsTr("Select All")
        enabled: root.textField !== null
        // On the next turn: the menu's closing would otherwise drop the new selection.
        onTriggered: { root.__done(); Qt.callLater(function() { if (root.textField) root.textField.selectAll() }) }
    }
}
