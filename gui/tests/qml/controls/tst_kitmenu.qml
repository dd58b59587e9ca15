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

    TestCase {
        name: "KitMenu"
        when: windowShown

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
    }
}
