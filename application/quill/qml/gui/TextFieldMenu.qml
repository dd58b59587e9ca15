import QtQuick 2.15
import QtQuick.Controls 1.4 as Classic

// The edit menu of a text field.
Classic.Menu {
    id: root
    property var textField: null

    Classic.MenuItem {
        text: qsTr("Undo")
        enabled: root.textField !== null && root.textField.canUndo
        onTriggered: root.textField.undo()
    }
    Classic.MenuItem {
        text: qsTr("Redo")
        enabled: root.textField !== null && root.textField.canRedo
        onTriggered: root.textField.redo()
    }
    Classic.MenuSeparator {}
    Classic.MenuItem {
        text: qsTr("Cut")
        enabled: root.textField !== null && !root.textField.readOnly && root.textField.selectedText !== ""
        onTriggered: root.textField.cut()
    }
    Classic.MenuItem {
        text: qsTr("Copy")
        enabled: root.textField !== null && root.textField.selectedText !== ""
        onTriggered: root.textField.copy()
    }
    Classic.MenuItem {
        text: qsTr("Paste")
        enabled: root.textField !== null && root.textField.canPaste
        onTriggered: root.textField.paste()
    }
    Classic.MenuSeparator {}
    Classic.MenuItem {
        text: qsTr("Select All")
        enabled: root.textField !== null
        onTriggered: root.textField.selectAll()
    }
}
