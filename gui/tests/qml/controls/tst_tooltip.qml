import QtQuick 2.15
import QtTest 1.15
import vantel.gui 1.0 as Gui
import vantel.gui.orvik 1.0 as Kit

// The window tool tip as a user meets it: it waits before showing, hides by itself after a
// while unless asked to stay, and points at the item it explains.
Item {
    id: window
    width: 600
    height: 400

    Component { id: tooltipComponent; Kit.Tooltip {} }
    Rectangle { id: anchorItem; x: 250; y: 150; width: 40; height: 20 }

    TestCase {
        name: "Tooltip"
        when: windowShown

        // Shown means fully faded in; the checks allow a slow machine to be late, never early.
        function test_showWaitsThenHidesUnlessKept_data() {
            return [
                { tag: "normal: hides after its stay", keep: false },
                { tag: "keep-visible: stays", keep: true },
            ]
        }

        function test_showWaitsThenHidesUnlessKept(data) {
            var tip = createTemporaryObject(tooltipComponent, window)
            tip.showTooltip("Add Video", anchorItem, Qt.AlignHCenter, Qt.AlignBottom, data.keep)
            wait(300)
            compare(tip.visible, false, "shown before the 500 ms rest")
            tryCompare(tip, "opacity", 1, 2000)
            wait(3000)
            compare(tip.opacity, 1, "gone before its 4 s stay")
            if (data.keep) {
                wait(2500)
                compare(tip.opacity, 1)
                tip.hideTooltip()
                tryCompare(tip, "visible", false, 1000)
            } else {
                tryCompare(tip, "visible", false, 4000)
            }
        }

        function test_hideBeforeTheRestShowsNothing() {
            var tip = createTemporaryObject(tooltipComponent, window)
            tip.showTooltip("Preferences", anchorItem)
            wait(100)
            tip.hideTooltip()
            wait(700)
            compare(tip.visible, false)
        }

        // The pointer leaves one item for another that shows its own tip: the first item's
        // late hide must not take the second one's away.
        function test_hideForAnotherItemKeepsTheTip() {
            var tip = createTemporaryObject(tooltipComponent, window)
            tip.showTooltip("Add Video", window, Qt.AlignHCenter, Qt.AlignBottom, true)
            tip.showTooltip("Status", anchorItem, Qt.AlignHCenter, Qt.AlignBottom, true)
            tip.hideTooltip(window)
            tryCompare(tip, "opacity", 1, 2000)
            compare(tip.text, "Status")
            tip.hideTooltip(anchorItem)
            tryCompare(tip, "visible", false, 1000)
        }

        function test_emptyTextKeepsTheOldOne() {
            var tip = createTemporaryObject(tooltipComponent, window)
            tip.showTooltip("Close", anchorItem, Qt.AlignHCenter, Qt.AlignBottom, true)
            tryCompare(tip, "opacity", 1, 2000)
            tip.hideTooltip()
            tryCompare(tip, "visible", false, 1000)
            tip.showTooltip("", anchorItem)
            wait(700)
            compare(tip.visible, false)
            compare(tip.text, "Close")
        }

        function test_updateTextRelaysOutInPlace() {
            var tip = createTemporaryObject(tooltipComponent, window)
            tip.showTooltip("Short", anchorItem, Qt.AlignLeft, Qt.AlignBottom, true)
            var x = tip.x, y = tip.y, narrow = tip.width
            tip.updateText("A much longer text than the first one")
            compare(tip.text, "A much longer text than the first one")
            verify(tip.width > narrow)
            compare(tip.x, x)
            compare(tip.y, y)
        }

        function test_textAlignment_data() {
            return [
                { tag: "left by default", given: undefined, expected: Text.AlignLeft },
                { tag: "centred", given: Text.AlignHCenter, expected: Text.AlignHCenter },
                { tag: "right", given: Text.AlignRight, expected: Text.AlignRight },
            ]
        }

        function test_textAlignment(data) {
            var tip = createTemporaryObject(tooltipComponent, window)
            tip.showTooltip("Two\nlines", anchorItem, Qt.AlignHCenter, Qt.AlignBottom, false,
                            data.given)
            compare(findChild(tip, "tooltipLabel").horizontalAlignment, data.expected)
        }

        // Tool tip and arrow against the item, in the window's coordinates.
        function test_placementAndArrow_data() {
            return [
                { tag: "centred below", align: Qt.AlignHCenter, valign: Qt.AlignBottom, gap: 1 },
                { tag: "left below", align: Qt.AlignLeft, valign: Qt.AlignBottom, gap: 1 },
                { tag: "right below", align: Qt.AlignRight, valign: Qt.AlignBottom, gap: 1 },
                { tag: "centred above", align: Qt.AlignHCenter, valign: Qt.AlignTop, gap: 3 },
            ]
        }

        function test_placementAndArrow(data) {
            var tip = createTemporaryObject(tooltipComponent, window)
            tip.showTooltip("Settings", anchorItem, data.align, data.valign, true)
            var item = anchorItem
            if (data.valign === Qt.AlignBottom)
                compare(tip.y, item.y + item.height + 9)
            else
                compare(tip.y + tip.height, item.y - 9)
            if (data.align === Qt.AlignLeft)
                compare(tip.x, item.x - 16)
            else if (data.align === Qt.AlignRight)
                compare(tip.x + tip.width, item.x + item.width + 16)
            else
                compare(tip.x + tip.width / 2, item.x + item.width / 2)

            // The arrow's tip lies over the item's middle, `gap` px from it, and its far corner
            // reaches into the card: one shape, not a loose diamond.
            var arrow = findChild(tip, "tooltipArrow")
            var card = findChild(tip, "tooltipCard")
            var point = arrow.mapToItem(window, 0, 0)
            var far = arrow.mapToItem(window, arrow.width, arrow.height)
            var cardTop = card.mapToItem(window, 0, 0).y
            var cardBottom = cardTop + card.height
            var down = data.valign === Qt.AlignBottom ? 1 : -1
            fuzzyCompare(point.x, item.x + item.width / 2, 0.5)
            fuzzyCompare(far.x, point.x, 0.5)
            if (down > 0) {
                fuzzyCompare(point.y - (item.y + item.height), data.gap, 0.01)
                verify(far.y > cardTop + 1)
            } else {
                fuzzyCompare(item.y - point.y, data.gap, 0.01)
                verify(far.y < cardBottom - 1)
            }
        }

        function test_baseHandsTheRequestOn() {
            var requests = []
            var base = Qt.createQmlObject("import vantel.gui 1.0\nTooltip {}", window)
            base.showTooltipRequested.connect(function(text, item, align, valign, keep, textAlign) {
                requests.push([text, item === anchorItem, align, valign, keep, textAlign])
            })
            base.showTooltip("Hi", anchorItem)
            compare(JSON.stringify(requests),
                    JSON.stringify([["Hi", true, Qt.AlignHCenter, Qt.AlignBottom, false, Text.AlignLeft]]))
            compare(base.maxLineWidth, 320)
            compare(base.__offset, 13)
            compare(base.visible, false)
            base.destroy()
        }
    }
}
