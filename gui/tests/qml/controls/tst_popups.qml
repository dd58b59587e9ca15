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
        id: fieldView
        FocusScope {
            implicitWidth: 300
            property int maxHeight: 200
            property alias field: field
            signal closeRequested()
            TextInput { id: field; width: 100; height: 20; focus: true }
        }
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

        // The pointer's tip is half its diagonal from its centre along the side's axis.
        function pointerTip(popup, align) {
            var pointer = findChild(popup, "popupPointer")
            var c = pointer.mapToItem(window, pointer.width / 2, pointer.height / 2)
            var reach = pointer.width / Math.SQRT2
            switch (align) {
            case Qt.AlignTop: return Qt.point(c.x, c.y + reach)
            case Qt.AlignBottom: return Qt.point(c.x, c.y - reach)
            case Qt.AlignLeft: return Qt.point(c.x + reach, c.y)
            }
            return Qt.point(c.x - reach, c.y)
        }

        // An offset moves the card along the item's side, never the pointer off the item.
        function test_pointerPointsAtTheItem_data() {
            return [
                { tag: "below", align: Qt.AlignBottom, dx: 0, dy: 0, out: [0, -1] },
                { tag: "below, moved right", align: Qt.AlignBottom, dx: 30, dy: 0, out: [0, -1] },
                { tag: "above, moved left", align: Qt.AlignTop, dx: -25, dy: 0, out: [0, 1] },
                { tag: "left", align: Qt.AlignLeft, dx: 0, dy: 0, out: [1, 0] },
                { tag: "right, moved down", align: Qt.AlignRight, dx: 0, dy: 12, out: [-1, 0] },
            ]
        }

        function test_pointerPointsAtTheItem(data) {
            var popup = createTemporaryObject(popupComponent, window,
                                              { closePolicy: Gui.Popup.CloseOnlyOnButton })
            popup.showPopup(target, data.align, data.dx, data.dy)
            var pointer = findChild(popup, "popupPointer")
            verify(pointer.visible)

            // The tip lies on the item's middle line, the margin away from it.
            var tip = pointerTip(popup, data.align)
            var middle = Qt.point(target.x + target.width / 2, target.y + target.height / 2)
            if (data.out[0] === 0) {
                fuzzyCompare(tip.x, middle.x, 0.5)
                fuzzyCompare(Math.abs(tip.y - middle.y), target.height / 2 + popup.margin, 0.5)
            } else {
                fuzzyCompare(tip.y, middle.y, 0.5)
                fuzzyCompare(Math.abs(tip.x - middle.x), target.width / 2 + popup.margin, 0.5)
            }
        }

        function test_pointerOnlyOnASide() {
            var popup = createTemporaryObject(popupComponent, window, { x: 7, y: 9 })
            popup.showPopup(target, Qt.AlignCenter)
            verify(popup.visible)
            verify(!findChild(popup, "popupPointer").visible)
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

        // The keyboard cannot go behind the fade while the view shows: the focus that leaves
        // for a control behind comes back, and the keys type into the view. Once closed, the
        // window is free again.
        function test_modalDialogKeepsTheKeyboard() {
            var modal = createTemporaryObject(modalComponent, window)
            modal.showDialog(fieldView)
            tryCompare(modal, "opened", true)
            var field = modal.view.field
            verify(field.activeFocus)

            elsewhere.forceActiveFocus()
            verify(field.activeFocus)
            keyClick(Qt.Key_A)
            compare(field.text, "a")
            compare(elsewhere.text, "")

            modal.closeDialog()
            tryCompare(modal, "view", null, 1000)
            elsewhere.forceActiveFocus()
            verify(elsewhere.activeFocus)
        }
    }
}
