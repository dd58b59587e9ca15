import QtQuick 2.15
import vantel.gui 1.0 as Gui
import "." as Kit

// A date field in the form dd.MM.yyyy that fills in leading zeros, dots and the century as
// the user types.
Kit.TextField {
    id: root

    readonly property date date: Date.fromLocaleString(Qt.locale(), text, "dd.MM.yyyy")
    readonly property bool valid: !isNaN(date.getTime())

    property string __previousText: ""
    property bool __replacingSelection: false

    maximumLength: 10
    validator: RegularExpressionValidator {
        regularExpression: /(3[01]?|[12][0-9]?|0?[1-9]?)?\.?(1[012]?|0?[1-9]?)?\.?(20\d{2})?$/
    }
    placeholderText: qsTr("dd.mm.yyyy")
    rightPadding: 12 + 20 + 10

    Keys.onPressed: __replacingSelection = selectedText.length > 0

    Gui.ColoredImage {
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 20
        height: 20
        source: "qrc:/image/calendar.png"
        color: Gui.Theme.palette.textColor
    }

    // Each rule that changes the text returns; the change brings the handler back for the
    // next rule.
    onTextChanged: {
        var previous = __previousText
        __previousText = text
        var grew = text.length > previous.length && cursorPosition === text.length
        if (!grew && !__replacingSelection)
            return
        __replacingSelection = false
        var t = text
        var n = t.length
        if (n === 1 && t[0] >= "4" && t[0] <= "9") {
            text = "0" + t
            return
        }
        if (n === 2) {
            text = t[1] === "." ? "0" + t : t + "."
            return
        }
        if (n > 2 && t[2] !== ".") {
            text = t.slice(0, 2) + "." + t.slice(2)
            return
        }
        if (n > 3 && t[3] >= "2" && t[3] <= "9") {
            text = t.slice(0, 3) + "0" + t.slice(3)
            return
        }
        if (n === 5) {
            text = t[4] === "." ? t.slice(0, 3) + "0" + t.slice(3, 5) + "20" : t + ".20"
            return
        }
        if (n > 5 && t[5] !== ".") {
            text = t.slice(0, 5) + "." + t.slice(5)
            return
        }
    }
}
