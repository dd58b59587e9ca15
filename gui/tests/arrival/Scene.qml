import QtQuick 2.15
import vantel.gui 1.1 as Gui

// A row that takes every press and plays on a double click, a Return that the window acts on,
// and over the row a card that comes by itself, with a button. Each notes what it is given in
// the root's log.
Item {
    id: root
    width: 400
    height: 300
    property var log: []
    readonly property alias card: card
    function note(what) { log = log.concat([what]) }
    function arrive() {
        card.visible = true
        card.Gui.Arrival.hold()
    }

    Shortcut {
        sequence: "Return"
        onActivated: root.note("return")
    }
    MouseArea {
        anchors.fill: parent
        onPressed: root.note("row")
        onDoubleClicked: root.note("row double")
    }
    Rectangle {
        id: card
        objectName: "card"
        x: 100; y: 100; width: 200; height: 100
        visible: false
        color: "lightgrey"
        MouseArea { anchors.fill: parent }
        MouseArea {
            objectName: "cardButton"
            anchors.centerIn: parent
            width: 80; height: 30
            enabled: !card.Gui.Arrival.held
            onPressed: root.note("card button")
            onDoubleClicked: root.note("card button double")
        }
    }
}
