import QtQuick 2.15
import QtTest 1.15
import vantel.gui.orvik 1.0 as Kit

Item {
    id: window
    width: 600
    height: 400

    Component { id: tabComponent; Kit.TabLink { text: "General" } }
    Component { id: linkComponent; Kit.LinkButton { text: "Privacy policy" } }
    Component { id: roundedComponent; Kit.RoundedButton { text: "Go"; height: 30 } }

    TestCase {
        name: "KitLinks"
        when: windowShown

        // The hand rests away from where the tests make their controls: one made under a
        // resting pointer came there by itself, and is held for its moment.
        function init() {
            mouseMove(window, window.width - 1, window.height - 1)
        }

        function test_tabLinkActivates_data() {
            return [ { tag: "click", key: 0 }, { tag: "return", key: Qt.Key_Return },
                     { tag: "enter", key: Qt.Key_Enter } ]
        }

        function test_tabLinkActivates(data) {
            var tab = createTemporaryObject(tabComponent, window)
            var activations = 0
            tab.activated.connect(function() { ++activations })
            if (data.key === 0) {
                mouseClick(tab)
            } else {
                tab.forceActiveFocus()
                keyClick(data.key)
            }
            compare(activations, 1)
            verify(!findChild(tab, "selectionBar").visible)
            tab.selected = true
            verify(findChild(tab, "selectionBar").visible)
        }

        // Tabs in a row stand side by side: each is as wide as its text and padding.
        function test_tabLinkTakesItsTextsWidth() {
            var tab = createTemporaryObject(tabComponent, window)
            verify(tab.contentItem.implicitWidth > 0)
            compare(tab.width, tab.contentItem.implicitWidth + 16)
            compare(tab.height, tab.contentItem.implicitHeight + 16)
        }

        function test_linkUnderlinedOnlyWhileHovered() {
            var link = createTemporaryObject(linkComponent, window)
            var underline = findChild(link, "underline")
            verify(!underline.visible)
            mouseMove(link, link.width / 2, link.height / 2)
            tryCompare(underline, "visible", true)
        }

        function test_roundedButtonIsRound() {
            var button = createTemporaryObject(roundedComponent, window)
            compare(button.radius, 15)
        }
    }
}
