import QtQuick 2.15
import QtQuick.Templates 2.15 as T
import QtTest 1.15
import vantel.gui 1.0 as Gui
import vantel.gui.orvik 1.0 as Kit
import vantel.gui.orvik.singletones 1.0

Item {
    id: window
    width: 800
    height: 600

    // Where the keyboard is when a question opens.
    Kit.PrimaryButton {
        id: asker
        objectName: "asker"
        text: "Ask"
    }

    TestCase {
        name: "MessageDialog"
        when: windowShown

        // The hand rests away from where the tests make their controls: one made under a
        // resting pointer came there by itself, and is held for its moment.
        function init() {
            mouseMove(window, window.width - 1, window.height - 1)
        }

        function initTestCase() {
            MessageDialog.parent = window
        }

        function cleanup() {
            MessageDialog.closeDialog()
            tryCompare(MessageDialog, "opened", false)
        }

        // The buttons of the row now shown; the rows of earlier openings go on the next turn.
        // The buttons where they are drawn: the dialog lays itself out again when its icons
        // load, and a click must not aim at a place the button is leaving.
        function dialogButtons() {
            var row = findChild(MessageDialog.content, "buttonsRow")
            waitForRendering(findChild(MessageDialog, "messagePopup").contentItem)
            var result = []
            for (var i = 0; i < row.children.length; ++i) {
                if (row.children[i].objectName === "dialogButton")
                    result.push(row.children[i])
            }
            return result
        }

        function test_secondOpenShowsDefaults() {
            MessageDialog.title = "Delete?"
            MessageDialog.text = "All of it"
            MessageDialog.iconType = Gui.MessageDialog.ErrorIcon
            MessageDialog.showCheckbox = true
            MessageDialog.checkboxText = "Never"
            MessageDialog.openDialog()
            tryCompare(MessageDialog, "opened", true)
            var content = MessageDialog.content
            compare(content.title, "Delete?")
            compare(content.description, "All of it")
            compare(content.iconSource, "qrc:/image/dialog_error_icon.png")
            compare(content.dontAskRowVisible, true)
            compare(content.dontAskText, "Never")
            MessageDialog.closeDialog()
            tryCompare(MessageDialog, "opened", false)

            MessageDialog.openDialog()
            compare(content.title, "")
            compare(content.description, "")
            compare(content.iconSource, "qrc:/image/dialog_info_icon.png")
            compare(content.dontAskRowVisible, false)
            compare(content.dontAskText, "Do not ask again")
        }

        function test_iconSourceBeatsIconType() {
            MessageDialog.iconSource = "qrc:/image/tick.png"
            MessageDialog.iconType = Gui.MessageDialog.ErrorIcon
            MessageDialog.openDialog()
            compare(MessageDialog.content.iconSource, "qrc:/image/tick.png")
        }

        function test_buttonMinimumWidths_data() {
            return [
                { tag: "two buttons", count: 2, width: 213 },
                { tag: "three buttons", count: 3, width: 147 },
            ]
        }

        function test_buttonMinimumWidths(data) {
            var records = []
            for (var i = 0; i < data.count; ++i)
                records.push({ text: "B" + i, role: Gui.MessageDialog.RejectButton })
            MessageDialog.ask("Pick one", "", Gui.MessageDialog.InfoIcon, records)
            var buttons = dialogButtons()
            compare(buttons.length, data.count)
            for (var j = 0; j < buttons.length; ++j) {
                compare(buttons[j].width, data.width)
                compare(buttons[j].item.width, data.width)
            }
        }

        function test_callbackGetsCheckboxState_data() {
            return [
                { tag: "with the row, ticked", row: true, tick: true, expected: [true] },
                { tag: "with the row, unticked", row: true, tick: false, expected: [false] },
                { tag: "without the row", row: false, tick: false, expected: [] },
            ]
        }

        function test_callbackGetsCheckboxState(data) {
            var calls = []
            MessageDialog.showCheckbox = data.row
            MessageDialog.buttons = [
                { text: "OK", role: Gui.MessageDialog.AcceptButton,
                  callback: function() { calls.push(Array.prototype.slice.call(arguments)) } },
                { text: "Cancel", role: Gui.MessageDialog.RejectButton },
            ]
            MessageDialog.openDialog()
            tryCompare(MessageDialog, "opened", true)
            if (data.tick)
                mouseClick(findChild(MessageDialog.content, "dontAskCheckbox"))
            var ok = dialogButtons().filter(function(b) { return b.record.text === "OK" })[0]
            var cancel = dialogButtons().filter(function(b) { return b.record.text === "Cancel" })[0]
            // The row lays its buttons out on the next polish.
            tryVerify(function() { return ok.x !== cancel.x })
            verify(ok.item.activeFocus)
            mouseClick(ok.item)
            compare(JSON.stringify(calls), JSON.stringify([data.expected]))
            tryCompare(MessageDialog, "opened", false)
        }

        // The dialog keeps its buttons from one question to the next of as many buttons; the
        // accept button shows that Return presses it every time, not only the first.
        function test_acceptButtonShowsItsRingEveryOpening() {
            var removeFile = [
                { text: "Remove", role: Gui.MessageDialog.AcceptButton },
                { text: "Cancel", role: Gui.MessageDialog.RejectButton },
            ]
            var quit = [
                { text: "Quit", role: Gui.MessageDialog.AcceptButton },
                { text: "Cancel", role: Gui.MessageDialog.RejectButton },
            ]
            var removeAll = [
                { text: "Remove", role: Gui.MessageDialog.AcceptButton },
                { text: "Delete Files", role: Gui.MessageDialog.CriticalButton },
                { text: "Cancel", role: Gui.MessageDialog.RejectButton },
            ]
            // Each closed another way: a click leaves the focus on the clicked button.
            var openings = [
                { buttons: removeFile, close: "Return" },
                { buttons: removeFile, close: "Escape" },
                { buttons: removeFile, close: "click" },
                { buttons: quit, close: "Return" },
                { buttons: removeFile, close: "click" },
                { buttons: removeAll, close: "Escape" },
                { buttons: removeFile, close: "Return" },
            ]
            for (var i = 0; i < openings.length; ++i) {
                var buttons = openings[i].buttons
                MessageDialog.ask("Question " + i, "", Gui.MessageDialog.WarningIcon, buttons)
                tryCompare(MessageDialog, "opened", true)
                var shown = dialogButtons()
                compare(shown[0].record.text, buttons[0].text)
                verify(shown[0].item.activeFocus, "opening " + i)
                var ring = findChild(shown[0].item, "focusRing")
                verify(ring.visible, "opening " + i)
                verify(ring.opacity > 0 && ring.border.width > 0)
                for (var j = 1; j < shown.length; ++j)
                    verify(!findChild(shown[j].item, "focusRing").visible, "opening " + i)
                if (openings[i].close === "click")
                    mouseClick(shown[shown.length - 1].item)
                else
                    keyClick(openings[i].close === "Return" ? Qt.Key_Return : Qt.Key_Escape)
                tryCompare(MessageDialog, "opened", false)
            }
        }

        // However the question closes, the keyboard goes back to where it was, as it came
        // there: the button that Tab reached shows its ring again.
        function test_closingGivesTheKeyboardBack_data() {
            return [
                { tag: "Escape", close: "Escape" },
                { tag: "Return on the first", close: "Return" },
                { tag: "Tab, Return on the second", close: "Tab" },
                { tag: "click", close: "click" },
            ]
        }

        function test_closingGivesTheKeyboardBack(data) {
            asker.forceActiveFocus(Qt.TabFocusReason)
            verify(asker.visualFocus)
            MessageDialog.ask("Remove?", "", Gui.MessageDialog.WarningIcon, [
                { text: "Remove", role: Gui.MessageDialog.AcceptButton },
                { text: "Cancel", role: Gui.MessageDialog.RejectButton },
            ])
            tryCompare(MessageDialog, "opened", true)
            var buttons = dialogButtons()
            tryVerify(function() { return buttons[0].item.activeFocus })
            verify(!asker.activeFocus)
            if (data.close === "click") {
                mouseClick(buttons[1].item)
            } else {
                if (data.close === "Tab")
                    keyClick(Qt.Key_Tab)
                keyClick(data.close === "Escape" ? Qt.Key_Escape : Qt.Key_Return)
            }
            tryCompare(MessageDialog, "opened", false)
            verify(asker.activeFocus)
            verify(findChild(asker, "focusRing").visible)
        }

        function test_buttonWithoutCallbackOnlyCloses() {
            MessageDialog.ask("Done", "", Gui.MessageDialog.SuccessIcon,
                              [ { text: "Close", role: Gui.MessageDialog.RejectButton } ])
            tryCompare(MessageDialog, "opened", true)
            mouseClick(dialogButtons()[0].item)
            tryCompare(MessageDialog, "opened", false)
        }

        // Whatever an earlier question or a caller's loose property writes left behind, a
        // question asked with ask shows its own parts only.
        function test_askShowsOnlyItsOwnParts_data() {
            return [
                { tag: "first question", before: "nothing" },
                { tag: "after another question", before: "question" },
                { tag: "after property writes never opened", before: "writes" },
            ]
        }

        function test_askShowsOnlyItsOwnParts(data) {
            var stale = []
            var staleRecords = [
                { text: "Old A", role: Gui.MessageDialog.AcceptButton,
                  callback: function() { stale.push("A") } },
                { text: "Old B", role: Gui.MessageDialog.CriticalButton,
                  callback: function() { stale.push("B") } },
                { text: "Old C", role: Gui.MessageDialog.RejectButton },
            ]
            if (data.before === "question") {
                MessageDialog.ask("Old title", "Old text", Gui.MessageDialog.ErrorIcon, staleRecords)
                tryCompare(MessageDialog, "opened", true)
                MessageDialog.closeDialog()
                tryCompare(MessageDialog, "opened", false)
            } else if (data.before === "writes") {
                MessageDialog.title = "Old title"
                MessageDialog.text = "Old text"
                MessageDialog.iconSource = "qrc:/image/tick.png"
                MessageDialog.showCheckbox = true
                MessageDialog.checkboxText = "Never"
                MessageDialog.closable = false
                MessageDialog.buttons = staleRecords
            }

            var calls = []
            MessageDialog.ask("Remove the file?", "clip.mp3", Gui.MessageDialog.WarningIcon, [
                { text: "Remove", role: Gui.MessageDialog.AcceptButton,
                  callback: function() { calls.push(Array.prototype.slice.call(arguments)) } },
                { text: "Cancel", role: Gui.MessageDialog.RejectButton },
            ])
            tryCompare(MessageDialog, "opened", true)
            var content = MessageDialog.content
            compare(content.title, "Remove the file?")
            compare(content.description, "clip.mp3")
            compare(content.iconSource, "qrc:/image/dialog_warning_icon.png")
            compare(content.dontAskRowVisible, false)
            compare(findChild(MessageDialog, "messagePopup").closePolicy,
                    T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside)
            var buttons = dialogButtons()
            compare(buttons.map(function(b) { return b.record.text }), ["Remove", "Cancel"])

            mouseClick(buttons[0].item)
            compare(JSON.stringify(calls), JSON.stringify([[]]))
            compare(stale, [])
            tryCompare(MessageDialog, "opened", false)
            // Nothing of the question stays for the next use of the shared dialog.
            compare(MessageDialog.title, "")
            compare(MessageDialog.buttons, null)
        }
    }
}
