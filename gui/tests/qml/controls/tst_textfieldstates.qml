import QtQuick 2.15
import QtTest 1.15
import vantel.gui 1.0 as Gui
import vantel.gui.orvik 1.0 as Kit

// The kit text field in its content states, and the generic field it stands on.
Item {
    id: window
    width: 600
    height: 300

    Component { id: kitField; Kit.TextField { width: 300; placeholderText: "Folder" } }
    Component { id: genericField; Gui.TextField { width: 300; placeholderText: "Name" } }

    TestCase {
        name: "TextFieldStates"
        when: windowShown

        function test_enumerations_data() {
            return [
                { tag: "generic default", value: Gui.TextFieldStates.DefaultState, expected: 0 },
                { tag: "generic loading", value: Gui.TextFieldStates.LoadingState, expected: 1 },
                { tag: "generic error", value: Gui.TextFieldStates.ErrorState, expected: 2 },
                { tag: "handler default", value: Kit.StateHandler.DefaultState, expected: 0 },
                { tag: "handler loading", value: Kit.StateHandler.LoadingState, expected: 1 },
            ]
        }

        function test_enumerations(data) {
            compare(data.value, data.expected)
        }

        function test_states_data() {
            return [
                { tag: "default", state: Gui.TextFieldStates.DefaultState, handler: true,
                  spinner: false, padding: 12, errorBorder: false },
                { tag: "loading with the handler", state: Gui.TextFieldStates.LoadingState, handler: true,
                  spinner: true, padding: 2 * 12 + 28, errorBorder: false },
                { tag: "loading without the handler", state: Gui.TextFieldStates.LoadingState, handler: false,
                  spinner: false, padding: 12, errorBorder: false },
                { tag: "error", state: Gui.TextFieldStates.ErrorState, handler: true,
                  spinner: false, padding: 12, errorBorder: true },
            ]
        }

        function test_states(data) {
            var field = createTemporaryObject(kitField, window,
                                              { contentState: data.state, stateHandlerVisible: data.handler })
            var spinner = findChild(field, "spinner")
            compare(spinner.visible, data.spinner)
            compare(field.rightPadding, data.padding)
            var background = findChild(field, "fieldBackground")
            var palette = Gui.Theme.palette
            verify(Qt.colorEqual(background.border.color, data.errorBorder ? palette.errorColor : palette.borderColor))
            if (data.errorBorder)
                verify(Qt.colorEqual(background.color, "transparent"))
        }

        function test_leavingTheErrorStateRestoresTheFrame() {
            var field = createTemporaryObject(kitField, window,
                                              { contentState: Gui.TextFieldStates.ErrorState })
            var background = findChild(field, "fieldBackground")
            verify(Qt.colorEqual(background.border.color, Gui.Theme.palette.errorColor))
            field.contentState = Gui.TextFieldStates.DefaultState
            verify(Qt.colorEqual(background.border.color, Gui.Theme.palette.borderColor))
            verify(!Qt.colorEqual(background.color, "transparent"))
        }

        function test_placeholderShownOnlyWhileEmpty_data() {
            return [ { tag: "kit", component: kitField }, { tag: "generic", component: genericField } ]
        }

        function test_placeholderShownOnlyWhileEmpty(data) {
            var field = createTemporaryObject(data.component, window)
            var placeholder = findChild(field, "placeholder")
            verify(placeholder.visible)
            field.forceActiveFocus()
            keyClick("a")
            verify(!placeholder.visible)
            keyClick(Qt.Key_Backspace)
            verify(placeholder.visible)
            // A centred field hides its placeholder while it has the focus.
            field.horizontalAlignment = TextInput.AlignHCenter
            verify(!placeholder.visible)
        }
    }
}
