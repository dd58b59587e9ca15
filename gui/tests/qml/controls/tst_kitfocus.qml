import QtQuick 2.15
import QtTest 1.15
import vantel.gui.orvik 1.0 as Kit

// The kit's Tab stops show the keyboard with the kit's ring, only when the keyboard brought
// it there, and keep the keys Qt Quick Controls give them.
Item {
    id: window
    width: 800
    height: 600

    // Tab starts at `before`; the control under test, added after it, is the next stop.
    Row {
        id: holder
        x: 100
        y: 100
        spacing: 20
        Item { id: before; width: 10; height: 10; activeFocusOnTab: true }
    }

    Component { id: comboComponent; Kit.ComboBox { model: ["MP3", "M4A", "OGG"] } }
    Component {
        id: titledComboComponent
        Kit.TitledComboBox { width: 268; title: "Audio Format" }
    }
    Component { id: switchComponent; Kit.Switch {} }
    Component { id: titledSwitchComponent; Kit.TitledSwitch { width: 300; title: "Play a sound" } }
    Component { id: checkboxComponent; Kit.Checkbox {} }
    Component { id: linkComponent; Kit.LinkButton { text: "Privacy policy" } }
    Component { id: tabComponent; Kit.TabLink { text: "General"; selected: true } }
    Component {
        id: dropdownComponent
        Kit.DropdownButton { width: 240; model: ["Convert to MP3", "Convert to M4A", "Convert to OGG"] }
    }
    Component { id: primaryComponent; Kit.PrimaryButton { text: "Browse" } }
    Component { id: roundedComponent; Kit.RoundedButton { text: "Go"; height: 30 } }
    Component {
        id: iconButtonComponent
        Kit.IconButton { iconSource: "qrc:/image/settings.png"; activeFocusOnTab: true }
    }

    TestCase {
        name: "KitFocus"
        when: windowShown

        // The hand rests away from where the tests make their controls: one made under a
        // resting pointer came there by itself, and is held for its moment.
        function init() {
            mouseMove(window, window.width - 1, window.height - 1)
        }

        // The control after a plain Tab stop; `focus` names the part that takes the keyboard.
        function makeStop(data) {
            var control = createTemporaryObject(data.component, holder)
            return data.focus ? control[data.focus] : control
        }

        function ringShown(item) {
            var ring = findChild(item, "focusRing")
            return ring !== null && ring.visible && ring.opacity > 0 && ring.border.width > 0
                   && ring.width > item.width
        }

        // clickFocuses: whether a click gives the control the keyboard (without the ring).
        function test_ringOnlyForTheKeyboard_data() {
            return [
                { tag: "combo box", component: comboComponent, clickFocuses: true },
                { tag: "titled combo box", component: titledComboComponent, focus: "comboBox",
                  clickFocuses: true },
                { tag: "switch", component: switchComponent, clickFocuses: true },
                { tag: "titled switch", component: titledSwitchComponent, focus: "switchItem",
                  clickFocuses: true },
                { tag: "checkbox", component: checkboxComponent, clickFocuses: false },
                { tag: "link button", component: linkComponent, clickFocuses: true },
                { tag: "selected tab", component: tabComponent, clickFocuses: false },
                { tag: "dropdown button", component: dropdownComponent, clickFocuses: true },
                { tag: "primary button", component: primaryComponent, clickFocuses: true },
                { tag: "rounded button", component: roundedComponent, clickFocuses: true },
            ]
        }

        function test_ringOnlyForTheKeyboard(data) {
            var item = makeStop(data)
            waitForRendering(item)
            verify(!ringShown(item))
            before.forceActiveFocus()
            keyClick(Qt.Key_Tab)
            verify(item.activeFocus, "Tab passed over it")
            verify(ringShown(item), "no ring after Tab")
            keyClick(Qt.Key_Backtab)
            verify(before.activeFocus)
            verify(!ringShown(item), "the ring stayed")

            // Towards the right edge: on the dropdown button, its arrow rather than its main part.
            mouseClick(item, item.width - 4, item.height / 2)
            compare(item.activeFocus, data.clickFocuses)
            verify(!ringShown(item), "a ring after a click")
            if (item.popup)
                item.popup.close()
        }

        // The click takes the focus for the round button, which a view draws as having the
        // keyboard, not for the icon inside it, which draws nothing and passes the keys up.
        function test_iconButtonClickFocusesTheButton() {
            var button = createTemporaryObject(iconButtonComponent, holder)
            tryVerify(function() { return button.width > 0 }, 5000, "the icon never loaded")
            var clicks = 0
            button.clicked.connect(function() { ++clicks })
            before.forceActiveFocus()
            mouseClick(button)
            compare(clicks, 1)
            verify(button.activeFocus, "the keyboard went to the icon inside")
        }

        // After Tab, as Qt Quick Controls' own: Space toggles, the arrows step a picker's choice
        // and Space opens its list.
        function test_keysAfterTab_data() {
            return [
                { tag: "switch", component: switchComponent, keys: [Qt.Key_Space],
                  property: "checked", expected: true },
                { tag: "titled switch", component: titledSwitchComponent, focus: "switchItem",
                  keys: [Qt.Key_Space, Qt.Key_Space, Qt.Key_Space], property: "checked",
                  expected: true },
                { tag: "checkbox", component: checkboxComponent, keys: [Qt.Key_Space],
                  property: "checked", expected: true },
                { tag: "checkbox twice", component: checkboxComponent,
                  keys: [Qt.Key_Space, Qt.Key_Space], property: "checked", expected: false },
                { tag: "combo box, arrows", component: comboComponent,
                  keys: [Qt.Key_Down, Qt.Key_Down, Qt.Key_Up], property: "currentIndex",
                  expected: 1 },
                { tag: "combo box, list", component: comboComponent,
                  keys: [Qt.Key_Space, Qt.Key_Down, Qt.Key_Down, Qt.Key_Return],
                  property: "currentIndex", expected: 2 },
            ]
        }

        function test_keysAfterTab(data) {
            var item = makeStop(data)
            before.forceActiveFocus()
            keyClick(Qt.Key_Tab)
            verify(item.activeFocus)
            var activations = 0
            if (item.activated !== undefined)
                item.activated.connect(function() { ++activations })
            for (var i = 0; i < data.keys.length; ++i) {
                keyClick(data.keys[i])
                if (data.keys[i] === Qt.Key_Space && item.popup)
                    tryCompare(item.popup, "opened", true)
            }
            if (item.popup)
                tryCompare(item.popup, "visible", false)
            compare(item[data.property], data.expected)
            if (data.property === "currentIndex")
                verify(activations > 0, "the pick is not reported")
            verify(ringShown(item))
        }
    }
}
