import QtQuick 2.15
import QtTest 1.15
import vantel.gui.orvik 1.0 as Kit

Item {
    id: window
    width: 900
    height: 600

    Component {
        id: titledSwitchComponent
        Kit.TitledSwitch { width: 300; title: "Play a sound" }
    }
    Component {
        id: modalWindowComponent
        Kit.ModalWindow {
            title: "Preferences"
            Rectangle { objectName: "page"; width: 100; height: 100 }
        }
    }
    Component {
        id: flickableContentComponent
        Kit.FlickableContent {
            width: 300
            height: 200
            Rectangle { width: 100; height: contentHeight }
            property int contentHeight: 100
        }
    }

    Component {
        id: tallContentComponent
        Kit.FlickableContent {
            width: 300
            height: 200
            // A page, with room round its controls.
            Item { width: 1; height: 30 }
            Kit.Switch { objectName: "top" }
            Item { width: 1; height: 500 }
            Kit.Switch { objectName: "middle" }
            Item { width: 1; height: 500 }
            Kit.Switch { objectName: "bottom" }
            Item { width: 1; height: 26 }
        }
    }

    TestCase {
        name: "KitSettings"
        when: windowShown

        // The hand rests away from where the tests make their controls: one made under a
        // resting pointer came there by itself, and is held for its moment.
        function init() {
            mouseMove(window, window.width - 1, window.height - 1)
        }

        function test_titledSwitchToggles() {
            var line = createTemporaryObject(titledSwitchComponent, window)
            var toggle = findChild(line, "switch")
            compare(line.checked, false)
            mouseClick(toggle)
            compare(line.checked, true)
            tryCompare(findChild(toggle, "knob"), "x", 32 - 12 - 2)
            line.enabled = false
            mouseClick(toggle)
            compare(line.checked, true)
        }

        function test_modalWindowAsksToClose_data() {
            return [
                { tag: "escape", how: "escape" },
                { tag: "close button", how: "button" },
            ]
        }

        function test_modalWindowAsksToClose(data) {
            var frame = createTemporaryObject(modalWindowComponent, window)
            var requests = 0
            frame.closeRequested.connect(function() { ++requests })
            frame.forceActiveFocus()
            if (data.how === "escape")
                keyClick(Qt.Key_Escape)
            else
                mouseClick(findChild(frame, "windowCloseButton"))
            compare(requests, 1)
            compare(findChild(frame, "backButton").visible, false)
            compare(findChild(frame, "page").parent.y, frame.headerHeight)
        }

        // Tab between controls far apart: each comes into view with its ring, clear of the
        // fade's shaded half; the fade goes at the end, where nothing more is below.
        function test_flickableContentShowsTheControlTabReaches() {
            var area = createTemporaryObject(tallContentComponent, window)
            var fade = findChild(area, "bottomFade")
            tryCompare(area.flickable, "interactive", true)
            findChild(area, "top").forceActiveFocus(Qt.TabFocusReason)
            var stops = [ { name: "middle", fade: true }, { name: "bottom", fade: false },
                          { name: "top", fade: true } ]
            for (var i = 0; i < stops.length; ++i) {
                keyClick(Qt.Key_Tab)
                var control = findChild(area, stops[i].name)
                verify(control.activeFocus, stops[i].name)
                compare(fade.visible, stops[i].fade, stops[i].name)
                var y = control.mapToItem(area, 0, 0).y
                var end = fade.visible ? area.height - fade.height / 2 : area.height
                verify(y - 3 >= 0 && y + control.height + 3 <= end, stops[i].name + " at " + y)
            }
        }

        function test_flickableContentScrollsOnlyWhenTaller() {
            var area = createTemporaryObject(flickableContentComponent, window)
            // The column measures its children on the next polish.
            tryCompare(area.flickable, "contentHeight", 100)
            verify(!area.flickable.interactive)
            area.contentHeight = 800
            tryCompare(area.flickable, "interactive", true)
        }
    }
}
