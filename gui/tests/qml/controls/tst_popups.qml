import QtQuick 2.15
import QtTest 1.15
import vantel.gui 1.0 as Gui
import vantel.gui.orvik 1.0 as Kit

Item {
    id: window
    width: 800
    height: 600

    Flickable {
        id: list
        width: 300
        height: 200
        contentHeight: 1000
    }
    Rectangle {
        id: target
        x: 300; y: 300; width: 60; height: 30
    }
    TextInput {
        id: elsewhere
        x: 600; y: 10; width: 100; height: 20
    }
    Component {
        id: popupComponent
        Kit.Popup {
            contentItem: Component { Rectangle { width: 100; height: 40 } }
        }
    }
    Component {
        id: modalComponent
        Gui.ModalDialog {}
    }
    Component {
        id: smallView
        Rectangle { implicitWidth: 300; property int maxHeight: 200; signal closeRequested() }
    }
    Component {
        id: tallView
        Rectangle { implicitWidth: 400; property int maxHeight: 400; signal closeRequested() }
    }

    TestCase {
        name: "Popups"
        when: windowShown

        function test_popupClosesOnFocusLoss() {
            var popup = createTemporaryObject(popupComponent, window)
            popup.showPopup(target, Qt.AlignBottom)
            verify(popup.visible)
            verify(popup.activeFocus)
            elsewhere.forceActiveFocus()
            verify(!popup.visible)
        }

        function test_popupClosesOnScroll() {
            list.contentY = 0
            var popup = createTemporaryObject(popupComponent, window, { flickable: list })
            popup.showPopup(target, Qt.AlignBottom)
            verify(popup.visible)
            list.contentY = 10
            verify(!popup.visible)
        }

        function test_popupButtonPolicyIgnoresFocus() {
            var popup = createTemporaryObject(popupComponent, window,
                                              { closePolicy: Gui.Popup.CloseOnlyOnButton })
            popup.showPopup(target, Qt.AlignTop)
            elsewhere.forceActiveFocus()
            verify(popup.visible)
            popup.close()
            verify(!popup.visible)
        }

        function test_popupPlacement_data() {
            return [
                { tag: "below", align: Qt.AlignBottom, below: true },
                { tag: "above", align: Qt.AlignTop, above: true },
                { tag: "left", align: Qt.AlignLeft, left: true },
                { tag: "right", align: Qt.AlignRight, right: true },
                { tag: "unknown side stays put", align: Qt.AlignCenter, stays: true },
            ]
        }

        function test_popupPlacement(data) {
            var popup = createTemporaryObject(popupComponent, window, { x: 7, y: 9 })
            popup.showPopup(target, data.align)
            if (data.stays) {
                compare(popup.x, 7)
                compare(popup.y, 9)
            }
            if (data.below)
                compare(popup.y, target.y + target.height + popup.margin)
            if (data.above)
                compare(popup.y + popup.height, target.y - popup.margin)
            if (data.left)
                compare(popup.x + popup.width, target.x - popup.margin)
            if (data.right)
                compare(popup.x, target.x + target.width + popup.margin)
        }

        function test_popupWithoutItemDoesNothing() {
            var popup = createTemporaryObject(popupComponent, window)
            popup.showPopup(null, Qt.AlignBottom)
            verify(!popup.visible)
        }

        function test_modalDialogAnimatesOnlyReplacement() {
            var modal = createTemporaryObject(modalComponent, window)
            var popup = findChild(modal, "modalPopup")
            modal.showDialog(smallView)
            // First opening: the size is there at once.
            compare(popup.height, 200)
            compare(popup.width, 300)
            tryCompare(modal, "opened", true)

            modal.showDialog(tallView)
            verify(popup.height < 400, "height jumped to " + popup.height)
            tryCompare(popup, "height", 400, 1000)
            tryCompare(popup, "width", 400, 1000)

            modal.view.closeRequested()
            tryCompare(modal, "opened", false)
            tryCompare(modal, "view", null, 1000)
        }
    }
}
