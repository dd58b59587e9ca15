import QtQuick 2.15
import QtQuick.Templates 2.15 as T

// A row that takes every press it is given and plays on a double click, under a title that lets
// presses pass on; over it a control that closes itself, one that stays, one that opens a
// cover under the pointer, one that asks a modal question, and the question, whose answer
// closes it. Each notes what it is pressed for in the root's log.
Item {
    id: root
    width: 400
    height: 300
    property var log: []
    function note(what) { log = log.concat([what]) }
    function ask() { question.open() }

    MouseArea {
        objectName: "row"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressed: root.note("row")
        onDoubleClicked: root.note("row double")
        Text { objectName: "title"; x: 10; y: 10; text: "A row's title"; font.pixelSize: 24 }
    }
    MouseArea {
        objectName: "closer"
        x: 20; y: 100; width: 80; height: 40
        onPressed: root.note("closer")
        onClicked: visible = false
    }
    MouseArea {
        objectName: "stayer"
        x: 150; y: 100; width: 80; height: 40
        onPressed: root.note("stayer")
        onDoubleClicked: root.note("stayer double")
    }
    MouseArea {
        objectName: "opener"
        x: 290; y: 100; width: 80; height: 40
        onPressed: root.note("opener")
        onClicked: cover.visible = true
    }
    MouseArea {
        id: cover
        x: 270; y: 80; width: 120; height: 80
        visible: false
        onPressed: root.note("cover")
    }
    MouseArea {
        objectName: "asker"
        x: 20; y: 200; width: 80; height: 40
        onPressed: root.note("asker")
        onClicked: question.open()
    }
    T.Popup {
        id: question
        x: 200; y: 190; width: 150; height: 80
        modal: true
        closePolicy: T.Popup.CloseOnPressOutside
        onClosed: root.note("question closed")
        contentItem: MouseArea {
            objectName: "answer"
            onPressed: root.note("answer")
            onClicked: question.close()
        }
    }
}
