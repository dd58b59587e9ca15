import QtQuick 2.15
import QtTest 1.15
import vantel.notification 1.0
import vantel.quill 1.0

Item {
    id: window
    width: 400
    height: 700

    Component {
        id: centerComponent
        UserNotificationCenter {
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            width: 348
            defaultNotificationWidth: 348
            delegate: UserNotificationView {}
        }
    }

    // A container with little room above it, as in a short window.
    Component {
        id: shortHolderComponent
        Item {
            property alias center: shortCenter
            width: 400
            height: 200
            UserNotificationCenter {
                id: shortCenter
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                width: 348
                defaultNotificationWidth: 348
                delegate: UserNotificationView {}
            }
        }
    }

    TestCase {
        name: "NotificationCards"
        when: windowShown

        property var center: null

        function init() {
            helper.removeAll()
            center = createTemporaryObject(centerComponent, window)
            verify(center)
        }

        function cleanup() {
            helper.removeAll()
        }

        // The Loaders of the container, in row order (newest first).
        function delegates() {
            var result = []
            var stack = [center]
            while (stack.length) {
                var item = stack.pop()
                if (item.objectName === "notificationDelegate")
                    result.push(item)
                for (var i = 0; i < item.children.length; ++i)
                    stack.push(item.children[i])
            }
            result.sort(function(a, b) { return a.Positioner.index - b.Positioner.index })
            return result
        }

        function cardTitled(title) {
            var loaders = delegates()
            for (var i = 0; i < loaders.length; ++i) {
                if (loaders[i].item && loaders[i].item.title === title)
                    return loaders[i].item
            }
            return null
        }

        // As a user can: once a card that came by itself takes input.
        function waitUntilItTakesInput(card) {
            tryVerify(function() { return findChild(card, "closeButton").enabled }, 5000)
        }

        function sceneY(item) {
            return item.mapToItem(window, 0, 0).y
        }

        function test_centreIsTheSingleton() {
            verify(center.viewModel)
            compare(center.viewModel, UserNotificationCenterViewModel)
            compare(center.count, 0)
        }

        function test_twoOfThreeShowNewestAtTheBottom() {
            helper.show("first", "one", true, 0)
            helper.show("second", "two", true, 0)
            helper.show("third", "three", true, 0)
            compare(center.count, 3)

            var first = cardTitled("first")
            var second = cardTitled("second")
            var third = cardTitled("third")
            compare(first, null)
            verify(second)
            verify(third)
            tryCompare(third, "opacity", 1)
            tryVerify(function() { return sceneY(third) > sceneY(second) + second.height - 1 },
                      1000, "newest card below: " + sceneY(third) + " / " + sceneY(second))
            verify(center.height > third.height + second.height)
        }

        function test_closingFadesRemovesAndUncoversTheHidden() {
            helper.show("first", "one", true, 0)
            helper.show("second", "two", true, 0)
            helper.show("third", "three", true, 0)
            var second = cardTitled("second")
            var loader = second.parent

            second.viewModel.close()
            // The row stays while its card fades out.
            compare(center.count, 3)
            tryVerify(function() { return loader.opacity < 1 && loader.opacity > 0 }, 150)
            tryCompare(center, "count", 2, 1000)

            tryVerify(function() { return cardTitled("first") !== null })
            var first = cardTitled("first")
            var third = cardTitled("third")
            tryCompare(first.parent, "opacity", 1)
            tryVerify(function() { return sceneY(third) > sceneY(first) + first.height - 1 },
                      1000, "newest card below: " + sceneY(third) + " / " + sceneY(first))
        }

        function test_timerEndFadesAndRemoves() {
            helper.show("passing", "gone soon", false, 0)
            compare(center.count, 1)
            helper.advance(9999)
            wait(200)
            compare(center.count, 1)
            helper.advance(1)
            tryCompare(center, "count", 0, 1000)
        }

        function test_buttonRow_data() {
            return [
                { tag: "no buttons", buttons: 0, rowVisible: false, first: false, second: false },
                { tag: "one button", buttons: 1, rowVisible: true, first: true, second: false },
                { tag: "two buttons", buttons: 2, rowVisible: true, first: true, second: true },
            ]
        }

        function test_buttonRow(data) {
            helper.show("buttons", "text", true, data.buttons)
            var card = cardTitled("buttons")
            verify(card)
            var row = findChild(card, "buttonRow")
            compare(row.visible, data.rowVisible)
            compare(findChild(card, "firstButton").visible, data.first)
            compare(findChild(card, "secondButton").visible, data.second)
            if (data.first) {
                var first = findChild(card, "firstButton")
                verify(first.x < 1)
            }
            if (data.rowVisible)
                verify(card.implicitHeight > findChild(card, "descriptionArea").height + 16 + 36)
        }

        function test_buttonClickClosesTheCard() {
            helper.show("pressed", "text", true, 1)
            var card = cardTitled("pressed")
            var button = findChild(card, "firstButton")
            tryCompare(card.parent, "opacity", 1)
            waitUntilItTakesInput(card)
            mouseClick(button)
            tryCompare(center, "count", 0, 1000)
        }

        function test_closeButtonClosesTheCard() {
            helper.show("closing", "text", true, 0)
            var card = cardTitled("closing")
            tryCompare(card.parent, "opacity", 1)
            waitUntilItTakesInput(card)
            mouseClick(findChild(card, "closeButton"))
            tryCompare(center, "count", 0, 1000)
        }

        // Tab from the window reaches the card's stops; each shows the kit's ring, and Return
        // does what a click does.
        function test_keyboardReachesButtonAndClose_data() {
            return [
                { tag: "button, Return", buttons: 1, stop: "firstButton", key: Qt.Key_Return },
                { tag: "button, Enter", buttons: 1, stop: "firstButton", key: Qt.Key_Enter },
                { tag: "close past the button, Return", buttons: 1, stop: "closeButton",
                  key: Qt.Key_Return },
                { tag: "close without buttons, Space", buttons: 0, stop: "closeButton",
                  key: Qt.Key_Space },
                { tag: "close without buttons, Return", buttons: 0, stop: "closeButton",
                  key: Qt.Key_Return },
            ]
        }

        function test_keyboardReachesButtonAndClose(data) {
            helper.show("keys", "text", true, data.buttons)
            var card = cardTitled("keys")
            verify(card)
            tryCompare(card.parent, "opacity", 1)
            waitUntilItTakesInput(card)
            var target = findChild(card, data.stop)
            window.forceActiveFocus()
            for (var i = 0; i < 4 && !target.activeFocus; ++i)
                keyClick(Qt.Key_Tab)
            verify(target.activeFocus, data.stop + " never took the keyboard")
            var ring = findChild(target, "focusRing")
            verify(ring, "no ring on " + data.stop)
            verify(ring.visible && ring.width > target.width)
            keyClick(data.key)
            tryCompare(center, "count", 0, 1000)
        }

        function test_longDescriptionScrolls() {
            var lines = []
            for (var i = 0; i < 30; ++i)
                lines.push("Line " + i)
            helper.show("long", lines.join("<br>"), true, 0)
            var area = findChild(cardTitled("long"), "descriptionArea")
            compare(area.height, 150)
            verify(area.contentHeight > 150)
            area.contentY = area.contentHeight - area.height
            verify(area.contentY > 0)
            compare(findChild(cardTitled("long"), "descriptionScrollBar").visible, true)
        }

        function test_shortDescriptionFits() {
            helper.show("short", "One line", true, 0)
            var area = findChild(cardTitled("short"), "descriptionArea")
            verify(area.height < 150)
            compare(area.height, area.contentHeight)
            compare(findChild(cardTitled("short"), "descriptionScrollBar").visible, false)
        }

        function test_webTextsStayText() {
            var markup = "<img src=\"http://127.0.0.1:" + helper.peerPort() + "/pixel.png\">look"
            helper.showMessage("m1", "<b>News</b>", markup, "")
            var card = cardTitled("<b>News</b>")
            verify(card)
            var description = findChild(card, "description")
            compare(description.textFormat, Text.PlainText)
            compare(description.text, markup)
            compare(findChild(card, "title").textFormat, Text.PlainText)
            wait(300)
            compare(helper.peerConnections(), 0)
        }

        function test_hostileFeedTextsArriveBounded_data() {
            return [
                { tag: "content of 1 MB of a", title: "News", content: "a".repeat(1000000) },
                { tag: "content of 1 MB of short words", title: "News",
                  content: "ab ".repeat(333333) },
                { tag: "title of 500,000 characters", title: "T".repeat(500000), content: "Body" },
                { tag: "30,000 marks on one letter", title: "News",
                  content: "a" + "\u0301".repeat(30000) },
            ]
        }

        // What the feed gives, bounded, is what the card lays out: the title within its two
        // lines, the content in its scrolling area.
        function test_hostileFeedTextsArriveBounded(data) {
            var read = helper.showFeedMessage("hostile", data.title, data.content)
            verify(read.content !== undefined)
            verify(read.title.length < 1000 && read.content.length < 1000)
            var card = cardTitled(read.title)
            verify(card)
            var title = findChild(card, "title")
            var description = findChild(card, "description")
            compare(title.text, read.title)
            compare(description.text, read.content)
            compare(description.textFormat, Text.PlainText)
            verify(title.lineCount <= 2)
            compare(title.truncated, data.title.length > 1000)
            verify(findChild(card, "descriptionArea").height <= 150)
            verify(description.implicitHeight > 0)
        }

        function inside(item, area) {
            var at = item.mapToItem(area, 0, 0)
            return at.x >= 0 && at.y >= 0 && at.x + item.width <= area.width
                && at.y + item.height <= area.height
        }

        function test_hostileShapesKeepTheCardInTheWindow_data() {
            return [
                { tag: "label of 38 line feeds", title: "News", content: "Body",
                  label: "B" + "\n".repeat(38) + "C" },
                { tag: "label of 38 line separators", title: "News", content: "Body",
                  label: "B" + "\u2028".repeat(38) + "C" },
                { tag: "title and content of line breaks", title: "T\n".repeat(500),
                  content: "\u2029c".repeat(300), label: "Read" },
                { tag: "pieces without a place to break", title: "W".repeat(150),
                  content: "M".repeat(600), label: "W".repeat(40) },
                { tag: "clusters Qt keeps whole", title: "\uD83D\uDC4D" + "\uD83C\uDFFB".repeat(63),
                  content: "\uD83D\uDC4D" + "\uD83C\uDFFB".repeat(63),
                  label: "\uD83D\uDC4D" + "\uD83C\uDFFB".repeat(38) },
            ]
        }

        // The worst shapes a feed may give: the card stays short and in the window, its title
        // left of the close button, its label one line within the card, and it closes.
        function test_hostileShapesKeepTheCardInTheWindow(data) {
            var read = helper.showFeedMessage("shape", data.title, data.content, data.label)
            verify(read.label !== undefined)
            var card = cardTitled(read.title)
            verify(card)
            tryCompare(card.parent, "opacity", 1)
            waitUntilItTakesInput(card)
            var title = findChild(card, "title")
            var description = findChild(card, "description")
            var button = findChild(card, "firstButton")
            var label = findChild(button, "textButtonLabel")
            var close = findChild(card, "closeButton")
            // The button's row is laid out with the next frame.
            tryVerify(function() { return button.width > 0 })

            verify(card.height < 300, "card height " + card.height)
            verify(inside(card, window))
            verify(inside(close, window))
            // What is drawn: the whole text, or as much as the item's clip lets through.
            var drawn = function(text, clipped) {
                return clipped ? text.width : text.contentWidth
            }
            verify(title.lineCount <= 2)
            verify(title.mapToItem(card, 0, 0).x + drawn(title, title.clip)
                   <= close.mapToItem(card, 0, 0).x, "title " + title.contentWidth)
            verify(drawn(description, findChild(card, "descriptionArea").clip)
                   <= description.width + 1, "description " + description.contentWidth)
            compare(label.lineCount, 1)
            verify(inside(button, card))
            verify(label.mapToItem(card, 0, 0).x + drawn(label, card.clip) <= card.width,
                   "label " + label.contentWidth)

            mouseClick(close)
            tryCompare(center, "count", 0, 1000)
        }

        // With little room, the newest card takes it all and scrolls its text; an older one
        // waits until the newer closes.
        function test_cardsKeepToTheRoomAboveThem() {
            // One container of the centre's list at a time: the window's would fade the same
            // rows.
            center.viewModel = null
            var holder = createTemporaryObject(shortHolderComponent, window)
            center = holder.center
            var lines = []
            for (var i = 0; i < 30; ++i)
                lines.push("Line " + i)
            helper.showFeedMessage("older", "Older", lines.join("\n"), "Read")
            helper.showFeedMessage("newer", "Newer", lines.join("\n"), "Read")

            // The room is measured once the container has moved.
            tryVerify(function() { return cardTitled("Older") === null })
            var newer = cardTitled("Newer")
            verify(newer)
            verify(newer.height <= holder.height - 2, "card height " + newer.height)
            verify(inside(newer, holder))
            verify(inside(findChild(newer, "closeButton"), holder))
            verify(inside(findChild(newer, "firstButton"), newer))
            var area = findChild(newer, "descriptionArea")
            verify(area.height > 0 && area.height < 150)
            verify(area.contentHeight > area.height)

            tryCompare(newer.parent, "opacity", 1)
            waitUntilItTakesInput(newer)
            mouseClick(findChild(newer, "closeButton"))
            tryVerify(function() { return cardTitled("Older") !== null }, 1000)
            verify(inside(cardTitled("Older"), holder))
        }

        // The height reserved at the top of the parent stays free of cards: an older card
        // shows only once that room is given back.
        function test_reservedTopStaysFree() {
            center.reservedTop = window.height - 160
            helper.show("older", "one", true, 0)
            helper.show("newer", "two", true, 0)
            tryVerify(function() { return cardTitled("older") === null && cardTitled("newer") })
            var newer = cardTitled("newer")
            verify(sceneY(newer) >= center.reservedTop, "card at " + sceneY(newer))

            center.reservedTop = 0
            tryVerify(function() { return cardTitled("older") !== null }, 1000)
        }

        function test_localDescriptionIsRichText() {
            helper.show("rich", "<b>bold</b>", true, 0)
            compare(findChild(cardTitled("rich"), "description").textFormat, Text.RichText)
        }

        function test_iconByType() {
            helper.show("done", "text", true, 0)
            helper.showMessage("m2", "web", "text", "")
            compare(findChild(cardTitled("done"), "icon").source, "qrc:/image/notification-done.png")
            compare(findChild(cardTitled("web"), "icon").source, "qrc:/image/notification-web.png")
            compare(findChild(cardTitled("web"), "icon").status, Image.Ready)
        }
    }
}
