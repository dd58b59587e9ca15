import QtQuick 2.15
import QtTest 1.15
import vantel.gui 1.0 as Gui
import vantel.gui.orvik 1.0 as Kit

// What the cards look like on screen, run twice under Xvfb: drawn in software and with
// OpenGL. The pointers join their cards in both; only OpenGL has the shaders for the drop
// shadows, and software drawing goes without them.
Item {
    id: window
    width: 600
    height: 500

    readonly property color background: "#306090"

    Rectangle { anchors.fill: parent; color: window.background }
    Rectangle { id: target; x: 250; y: 150; width: 60; height: 30 }

    Component {
        id: popupComponent
        Kit.Popup {
            closePolicy: Gui.Popup.CloseOnlyOnButton
            contentItem: Component { Item { width: 100; height: 40 } }
        }
    }
    Component {
        id: tooltipComponent
        Kit.Tooltip {}
    }
    Component {
        id: shadowedPopupComponent
        Kit.Popup {
            closePolicy: Gui.Popup.CloseOnlyOnButton
            contentItem: Component { Item { width: 100; height: 40 } }
            Component.onCompleted: showPopup(target, Qt.AlignBottom)
        }
    }
    Component {
        id: modalWindowComponent
        Kit.ModalWindow { x: 100; y: 250; width: 300; height: 150; title: "Preferences" }
    }
    Component {
        id: shadowedTooltipComponent
        Kit.Tooltip {
            Component.onCompleted: showTooltip("Settings", target, Qt.AlignHCenter, Qt.AlignBottom, true)
        }
    }

    Component {
        id: menuComponent
        Kit.Menu {
            Kit.MenuItem { text: "Pause All" }
        }
    }
    Component {
        id: hiddenIconComponent
        Item {
            visible: false
            Gui.ColoredImage { width: 20; height: 20; color: "red"; source: "qrc:/image/logo.png" }
        }
    }

    Component {
        id: bannerComponent
        Kit.Advertisement {}
    }

    TestCase {
        name: "Drawing"
        when: windowShown

        // Within what smoothing may change.
        function sameColour(a, b) {
            return Math.abs(a.r - b.r) < 0.02 && Math.abs(a.g - b.g) < 0.02 && Math.abs(a.b - b.b) < 0.02
        }

        function pixelAt(image, x, y) {
            return image.pixel(Math.round(x), Math.round(y))
        }

        // `out` points from the card towards the item; the tip is the margin away from the item.
        function test_popupPointerJoinsTheCard_data() {
            return [
                { tag: "below", align: Qt.AlignBottom, dx: 0, dy: 0, out: [0, -1] },
                { tag: "below, moved right", align: Qt.AlignBottom, dx: 30, dy: 0, out: [0, -1] },
                { tag: "above, moved left", align: Qt.AlignTop, dx: -25, dy: 0, out: [0, 1] },
                { tag: "left", align: Qt.AlignLeft, dx: 0, dy: 0, out: [1, 0] },
                { tag: "right, moved down", align: Qt.AlignRight, dx: 0, dy: 12, out: [-1, 0] },
            ]
        }

        function test_popupPointerJoinsTheCard(data) {
            var popup = createTemporaryObject(popupComponent, window)
            popup.showPopup(target, data.align, data.dx, data.dy)
            tryCompare(popup, "opacity", 1)
            var fill = findChild(popup, "popupCard").color
            var reach = (data.out[0] !== 0 ? target.width : target.height) / 2 + popup.margin
            var tipX = target.x + target.width / 2 - data.out[0] * reach
            var tipY = target.y + target.height / 2 - data.out[1] * reach
            // `depth` pixels from the tip towards the card, `side` across.
            var at = function(image, depth, side) {
                return pixelAt(image, tipX - depth * data.out[0] + side * data.out[1],
                               tipY - depth * data.out[1] + side * data.out[0])
            }
            var image = grabImage(window)

            // The faint border takes the tip's first pixels.
            verify(sameColour(at(image, 5, 0), fill), "no pointer at the item: " + at(image, 5, 0))
            verify(!sameColour(at(image, 5, 20), fill), "card beside the pointer")
            // No line of the card's border where the pointer meets it.
            verify(sameColour(at(image, 10, 0), fill), "border across the pointer")
            // The pointer's own border inside the card, 5 px in and 5 px across, is covered.
            for (var side = 3; side <= 7; ++side)
                verify(sameColour(at(image, 15, side), fill), "border inside at " + side)
        }

        function test_tooltipArrowJoinsTheCard_data() {
            return [
                { tag: "below", valign: Qt.AlignBottom, down: 1 },
                { tag: "above", valign: Qt.AlignTop, down: -1 },
            ]
        }

        function test_tooltipArrowJoinsTheCard(data) {
            var tip = createTemporaryObject(tooltipComponent, window)
            tip.showTooltip("Settings", target, Qt.AlignHCenter, data.valign, true)
            tryCompare(tip, "opacity", 1, 2000)
            var card = findChild(tip, "tooltipCard")
            var fill = card.color
            var x = target.x + target.width / 2
            var edge = data.down > 0 ? card.mapToItem(window, 0, 0).y
                                     : card.mapToItem(window, 0, card.height - 1).y
            var itemEdge = data.down > 0 ? target.y + target.height : target.y
            var image = grabImage(window)

            // Filled from close to the item up to the card, with no border across the joint.
            var from = findChild(tip, "tooltipArrow").mapToItem(window, 0, 0).y + 3 * data.down
            for (var y = Math.round(from); y !== edge + data.down; y += data.down)
                verify(sameColour(pixelAt(image, x, y), fill), "gap in the arrow at y " + y)
            verify(!sameColour(pixelAt(image, x + 14, itemEdge + 5 * data.down), fill),
                   "the arrow is too wide")
            // Nor the arrow's own border inside the card.
            for (var side = -5; side <= 5; ++side)
                verify(sameColour(pixelAt(image, x + side, edge + 3 * data.down), fill),
                       "border inside at " + side)
        }

        // A control not shown yet has no shader effect: the window's first frame builds and
        // compiles only what it draws. Once shown, the effect stays for the next showing.
        function test_effectBuiltWhenFirstShown_data() {
            var named = function(name) { return function(c) { return !!findChild(c, name) } }
            return [
                { tag: "pop-up", component: popupComponent, built: named("popupShadow"),
                  show: function(c) { c.showPopup(target, Qt.AlignBottom) },
                  hide: function(c) { c.close() } },
                { tag: "tool tip", component: tooltipComponent, built: named("tooltipShadow"),
                  show: function(c) { c.showTooltip("Settings", target, Qt.AlignHCenter, Qt.AlignBottom, true) },
                  hide: function(c) { c.hideTooltip() } },
                // The menu's shadow lives outside its object tree: its card's layer tells.
                { tag: "menu", component: menuComponent,
                  built: function(c) { return c.background.layer.enabled },
                  show: function(c) { c.open() }, hide: function(c) { c.close() } },
                // The card's own layer holds its shadow, outside its object tree.
                { tag: "banner", component: bannerComponent,
                  built: function(c) { return c.layer.enabled },
                  show: function(c) { c.show("", "", "qrc:/image/logo.png") },
                  hide: function(c) { c.shown = false } },
                { tag: "tinted image", component: hiddenIconComponent, built: named("tint"),
                  show: function(c) { c.visible = true }, hide: function(c) { c.visible = false } },
            ]
        }

        function test_effectBuiltWhenFirstShown(data) {
            var control = createTemporaryObject(data.component, window)
            waitForRendering(window)
            verify(!data.built(control), "an effect built while nothing shows it")

            data.show(control)
            if (GraphicsInfo.api === GraphicsInfo.Software) {
                waitForRendering(window)
                verify(!data.built(control), "a shader effect in software drawing")
                return
            }
            tryVerify(function() { return data.built(control) }, 2000, "no effect once shown")
            data.hide(control)
            tryVerify(function() { return !control.visible || control.opacity === 0 }, 2000)
            verify(data.built(control), "the effect went with the control")
        }

        function test_cardShadow_data() {
            return [
                { tag: "pop-up", component: shadowedPopupComponent, card: "popupFrame",
                  shadow: "popupShadow", offset: 4, radius: 5 },
                { tag: "modal window", component: modalWindowComponent,
                  card: "modalWindowBackground", shadow: "modalWindowShadow", offset: 2, radius: 6 },
                { tag: "tool tip", component: shadowedTooltipComponent, card: "tooltipCard",
                  shadow: "tooltipShadow", offset: 4, radius: 5 },
            ]
        }

        function test_cardShadow(data) {
            var control = createTemporaryObject(data.component, window)
            tryCompare(control, "opacity", 1, 2000)
            var card = findChild(control, data.card)
            var bottom = card.mapToItem(window, card.width / 2, card.height)
            var image = grabImage(window)
            var below = pixelAt(image, bottom.x, bottom.y + 1)
            var shadow = findChild(control, data.shadow)

            if (GraphicsInfo.api === GraphicsInfo.Software) {
                verify(!card.layer.enabled)
                verify(!shadow, "a shader effect in software drawing")
                verify(Qt.colorEqual(below, window.background), "shade without shadow: " + below)
                return
            }
            verify(shadow, "no shadow with OpenGL")
            compare(shadow.verticalOffset, data.offset)
            compare(shadow.radius, data.radius)
            verify(Qt.colorEqual(shadow.color, Qt.rgba(0, 0, 0, 0.1)))
            verify(below.r + below.g + below.b
                   < window.background.r + window.background.g + window.background.b - 0.01,
                   "no shadow below the card: " + below)
        }
    }
}
