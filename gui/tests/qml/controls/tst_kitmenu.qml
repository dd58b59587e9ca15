import QtQuick 2.15
import QtTest 1.15
import vantel.gui.orvik 1.0 as Kit

Item {
    id: window
    width: 800
    height: 600

    Component {
        id: menuComponent
        Kit.Menu {
            Kit.MenuItem { objectName: "plain"; text: "Open" }
            Kit.MenuSeparator {}
            Kit.MenuItem { objectName: "radio"; text: "MP3"; radioSelectable: true; checked: true }
            Kit.MenuItem { objectName: "check"; text: "Embed cover"; checkable: true }
            Kit.MenuItem { objectName: "hiddenEntry"; text: "Beta"; hidden: true }
        }
    }

    Component {
        id: keysMenuComponent
        Kit.Menu {
            Kit.MenuItem { objectName: "first"; text: "Add Video" }
            Kit.MenuSeparator {}
            Kit.MenuItem { objectName: "second"; text: "Preferences" }
            Kit.MenuItem { objectName: "third"; text: "Quit" }
        }
    }

    Component {
        id: hiddenEntriesMenuComponent
        Kit.Menu {
            Kit.MenuItem { objectName: "resume"; text: "Resume"; hidden: true }
            Kit.MenuItem { objectName: "show"; text: "Show in Folder" }
            Kit.MenuItem { objectName: "pause"; text: "Pause"; hidden: true }
            Kit.MenuItem { objectName: "remove"; text: "Remove" }
        }
    }

    TestCase {
        name: "KitMenu"
        when: windowShown

        // The hand rests away from where the tests make their controls: one made under a
        // resting pointer came there by itself, and is held for its moment.
        function init() {
            mouseMove(window, window.width - 1, window.height - 1)
        }

        function test_entries() {
            var menu = createTemporaryObject(menuComponent, window)
            menu.open()
            tryCompare(menu, "opened", true)
            compare(findChild(menu.contentItem, "radio").indicator.source, "qrc:/image/checkmark-small.png")
            compare(findChild(menu.contentItem, "check").indicator.source, "qrc:/image/checkbox.png")
            compare(findChild(menu.contentItem, "hiddenEntry").height, 0)
            compare(findChild(menu.contentItem, "plain").height, 36)
            verify(menu.implicitWidth >= 200 && menu.implicitWidth <= 400)

            var triggered = 0
            var plain = findChild(menu.contentItem, "plain")
            plain.triggered.connect(function() { ++triggered })
            // The list places its entries on the next polish.
            waitForRendering(menu.contentItem)
            mouseClick(plain)
            compare(triggered, 1)
            tryCompare(menu, "visible", false)
        }

        // The arrows' entry is drawn lit, the one Return triggers; the pointer's entry only
        // until the arrows leave it, so one entry is lit at a time.
        function test_keyboardEntryIsDrawnLit() {
            mouseMove(window, window.width - 1, window.height - 1)
            var menu = createTemporaryObject(keysMenuComponent, window)
            menu.open()
            tryCompare(menu, "opened", true)
            waitForRendering(menu.contentItem)
            var entries = ["first", "second", "third"].map(function(name) {
                return findChild(menu.contentItem, name)
            })
            var lit = function() {
                return entries.filter(function(entry) { return entry.background.color.a > 0 })
                              .map(function(entry) { return entry.objectName }).join(",")
            }
            compare(lit(), "")
            keyClick(Qt.Key_Down)
            compare(lit(), "first")
            verify(entries[0].activeFocus)
            // The pointer enters with its first move and hovers with the next.
            mouseMove(entries[1], entries[1].width / 2, entries[1].height / 2)
            mouseMove(entries[1], entries[1].width / 2 + 1, entries[1].height / 2)
            compare(lit(), "second")
            keyClick(Qt.Key_Down)
            compare(lit(), "third")
            keyClick(Qt.Key_Up)
            keyClick(Qt.Key_Up)
            compare(lit(), "first")

            var triggered = ""
            entries.forEach(function(entry) {
                entry.triggered.connect(function() { triggered += entry.objectName })
            })
            keyClick(Qt.Key_Return)
            compare(triggered, "first")
        }

        // The arrows pass hidden entries by: each press lights a shown one.
        function test_arrowsSkipHiddenEntries() {
            mouseMove(window, window.width - 1, window.height - 1)
            var menu = createTemporaryObject(hiddenEntriesMenuComponent, window)
            menu.open()
            tryCompare(menu, "opened", true)
            waitForRendering(menu.contentItem)
            var reached = []
            for (var key of [Qt.Key_Down, Qt.Key_Down, Qt.Key_Up]) {
                keyClick(key)
                reached.push(menu.currentIndex >= 0 ? menu.itemAt(menu.currentIndex).objectName : "")
            }
            compare(reached.join(","), "show,remove,show")
        }
    }
}
