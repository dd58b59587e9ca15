import QtQuick 2.15
import vantel.gui 1.1 as Gui

// A row that takes every press and plays on a double click; over it a card that comes by
// itself, with a button, and a control of the row's that the card covers when it comes; an
// older card, shown, that slides by itself; beside them a text field and a control no card
// covers. Each notes what it is given in the root's log.
Item {
    id: root
    width: 400
    height: 300
    property var log: []
    // The user's wheel over the row and text typed into the field move the older card (a list
    // scrolled, a list filtered).
    property bool inputMovesOlder: false
    // Something in the scene animates on every frame.
    property bool ticking: false
    readonly property alias card: card
    readonly property alias field: field
    function note(what) { log = log.concat([what]) }
    function arrive() {
        card.visible = true
        card.Gui.Arrival.hold()
    }
    // Comes fading in, over `ms`.
    function fadeIn(ms) {
        card.opacity = 0
        fade.duration = ms
        arrive()
        fade.start()
    }
    // Pushed by a card that comes elsewhere, it slides by itself under the card's place.
    function slideOlder() {
        older.Gui.Arrival.movesOthers()
        older.y = 100
    }
    // The list scrolled or filtered by the user's input: the older card's place in it moves.
    function moveOlderByInput() { older.y = 100 }

    MouseArea {
        anchors.fill: parent
        onPressed: root.note("row")
        onDoubleClicked: root.note("row double")
        onWheel: if (root.inputMovesOlder) root.moveOlderByInput()
    }
    Rectangle {
        x: 380; y: 0; width: 10; height: 10
        NumberAnimation on rotation {
            running: root.ticking; loops: Animation.Infinite; from: 0; to: 360; duration: 1000
        }
    }
    Item {
        objectName: "covered"
        x: 150; y: 130; width: 100; height: 40
        activeFocusOnTab: true
        Keys.onReturnPressed: root.note("covered return")
    }
    Item {
        objectName: "beside"
        x: 10; y: 250; width: 60; height: 30
        activeFocusOnTab: true
        Keys.onReturnPressed: root.note("beside return")
    }
    TextInput {
        id: field
        objectName: "field"
        x: 10; y: 10; width: 200; height: 20
        onTextChanged: if (root.inputMovesOlder && text.length > 0) root.moveOlderByInput()
    }
    Rectangle {
        id: older
        objectName: "older"
        x: 100; y: 300; width: 200; height: 100
        color: "grey"
        Behavior on y { NumberAnimation { duration: 150 } }
        MouseArea { anchors.fill: parent }
        MouseArea {
            objectName: "olderButton"
            anchors.centerIn: parent
            width: 80; height: 30
            onPressed: root.note("older button")
            onDoubleClicked: root.note("older button double")
        }
    }
    Rectangle {
        id: card
        objectName: "card"
        x: 100; y: 100; width: 200; height: 100
        visible: false
        color: "lightgrey"
        // Its look while held.
        readonly property bool inactive: card.Gui.Arrival.held
        NumberAnimation on opacity { id: fade; running: false; to: 1 }
        MouseArea { anchors.fill: parent }
        MouseArea {
            objectName: "cardButton"
            anchors.centerIn: parent
            width: 80; height: 30
            onPressed: root.note("card button")
            onDoubleClicked: root.note("card button double")
        }
    }
}
