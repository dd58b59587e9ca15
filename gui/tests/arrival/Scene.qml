import QtQuick 2.15
import vantel.gui 1.1 as Gui

// A row that takes every press and plays on a double click; over it a card that comes by
// itself, with a button and a close control, and a control of the row's that the card covers
// when it comes; an older card, shown, that slides by itself; beside them a text field, a
// control no card covers, a control whose job changes its action, and a finished row whose
// button shows while the pointer is over it. Each notes what it is given in the root's log.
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
    // The older card gets where it goes at once, with no slide.
    property bool olderJumps: false
    // A click or a key on the job's control changes its action a while after, as a job
    // paused or a player started answers.
    property bool controlAnswers: false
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
    // The user closes the card: its going moves what lay around it.
    function closeCard() {
        card.Gui.Arrival.movesOthers()
        card.visible = false
        note("close")
    }
    // What the job's control does, as its job changes it by itself: "action" (pause becomes
    // play), "icon" (its icon and what it does), "text" (its text and what it does) or
    // "enabled" (a control that took nothing takes presses).
    function prepareJob(what) { jobArea.enabled = what !== "enabled" }
    function changeJob(what) {
        if (what === "action")
            job.action = playAction
        else if (what === "icon")
            job.iconSource = "play.png"
        else if (what === "text")
            job.text = "Play"
        else
            jobArea.enabled = true
    }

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
    TextInput {
        id: jobFilter
        objectName: "jobFilter"
        x: 310; y: 90; width: 80; height: 20
        // The job's control reads what is typed here.
        onTextChanged: job.text = text.length > 0 ? "Play " + text : "Pause"
    }
    QtObject { id: pauseAction; readonly property string name: "pause" }
    QtObject { id: playAction; readonly property string name: "play" }
    // The job's row, which takes the presses beside its control.
    MouseArea {
        x: 240; y: 35; width: 150; height: 50
        onPressed: root.note("job row")
        Item {
            id: job
            objectName: "job"
            x: 10; y: 5; width: 80; height: 40
            activeFocusOnTab: true
            property QtObject action: pauseAction
            property string iconSource: "pause.png"
            property string text: "Pause"
            // What a press does, as its action, icon and text say.
            readonly property string does: action === playAction || iconSource === "play.png"
                                           || text !== "Pause" ? "play" : "pause"
            function answer() {
                if (root.controlAnswers)
                    answerTimer.start()
            }
            Keys.onSpacePressed: {
                root.note("job " + does + " key")
                answer()
            }
            Timer {
                id: answerTimer
                interval: 100
                onTriggered: job.action = job.action === pauseAction ? playAction : pauseAction
            }
            MouseArea {
                id: jobArea
                objectName: "jobArea"
                anchors.fill: parent
                onClicked: {
                    root.note("job " + job.does)
                    job.answer()
                }
                onDoubleClicked: root.note("job " + job.does + " double")
            }
        }
    }
    MouseArea {
        id: finished
        objectName: "finished"
        x: 220; y: 240; width: 170; height: 50
        hoverEnabled: true
        onPressed: root.note("finished")
        MouseArea {
            objectName: "showButton"
            x: 120; y: 10; width: 40; height: 30
            visible: finished.containsMouse
            onPressed: root.note("show")
        }
    }
    Rectangle {
        id: older
        objectName: "older"
        x: 100; y: 300; width: 200; height: 100
        color: "grey"
        Behavior on y {
            enabled: !root.olderJumps
            NumberAnimation { duration: 150 }
        }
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
        MouseArea {
            objectName: "cardClose"
            x: 170; y: 5; width: 25; height: 20
            onPressed: root.closeCard()
        }
    }
}
