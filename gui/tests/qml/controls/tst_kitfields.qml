import QtQuick 2.15
import QtTest 1.15
import vantel.gui 1.0 as Gui
import vantel.gui.orvik 1.0 as Kit

Item {
    id: window
    width: 900
    height: 600

    Component { id: searchComponent; Kit.SearchBox {} }
    Component { id: fieldButtonComponent; Kit.TextFieldButton { width: 500; title: "Folder"; buttonText: "Change" } }
    Component { id: bannerComponent; Kit.Advertisement {} }
    // What lies under a banner: it counts the presses that reach it.
    Component {
        id: underComponent
        MouseArea {
            property int presses: 0
            anchors.fill: parent
            hoverEnabled: true
            onPressed: ++presses
        }
    }
    Component { id: fieldComponent; Kit.TextField { width: 300; text: "one two" } }
    Component {
        id: searchWithMenuComponent
        Kit.SearchBox {
            id: box
            width: 300
            text: "one two"
            menu: Kit.TextFieldMenu { textField: box }
        }
    }

    TestCase {
        name: "KitFields"
        when: windowShown

        // The hand rests away from where the tests make their controls: one made under a
        // resting pointer came there by itself, and is held for its moment.
        function init() {
            mouseMove(window, window.width - 1, window.height - 1)
        }

        function test_searchBoxClearButton() {
            var box = createTemporaryObject(searchComponent, window)
            var cleared = 0
            box.cleared.connect(function() { ++cleared })
            var clearButton = findChild(box, "clearButton")
            verify(!clearButton.visible)
            box.forceActiveFocus()
            keyClick("a")
            verify(clearButton.visible)
            mouseClick(clearButton)
            compare(box.text, "")
            compare(cleared, 1)
            verify(!clearButton.visible)
        }

        function test_textFieldButtonSignals() {
            var line = createTemporaryObject(fieldButtonComponent, window)
            var clicks = 0
            line.buttonClicked.connect(function() { ++clicks })
            var button = findChild(line, "button")
            verify(button.width >= 144)
            mouseClick(button)
            compare(clicks, 1)
            compare(findChild(line, "field").width + 8 + button.width, line.width)
        }

        // The house field brings its edit menu; a search box takes the one it is given.
        function test_contextMenuKeepsSelectionAndSelectsAll_data() {
            return [
                { tag: "text field", component: fieldComponent },
                { tag: "search box", component: searchWithMenuComponent },
            ]
        }

        function test_contextMenuKeepsSelectionAndSelectsAll(data) {
            var field = createTemporaryObject(data.component, window)
            field.forceActiveFocus()
            field.select(0, 3)
            mouseClick(field, 60, field.height / 2, Qt.RightButton)
            tryCompare(field, "contextMenuVisible", true)
            compare(field.selectedText, "one")
            var selectAll = findChild(field.menu.contentItem, "selectAll")
            waitForRendering(field.menu.contentItem)
            mouseClick(selectAll)
            tryCompare(field, "selectedText", "one two")
            verify(field.activeFocus)
        }

        // While loading the spinner turns around the clear button, which stays and drops its
        // hover background so that the spinner shows.
        function test_searchBoxClearButtonWhileLoading_data() {
            return [
                { tag: "idle", state: Gui.TextFieldStates.DefaultState, loading: false },
                { tag: "loading", state: Gui.TextFieldStates.LoadingState, loading: true },
            ]
        }

        function test_searchBoxClearButtonWhileLoading(data) {
            var box = createTemporaryObject(searchComponent, window,
                                            { stateHandlerVisible: true, contentState: data.state })
            var cleared = 0
            box.cleared.connect(function() { ++cleared })
            box.text = "concert"
            var clearButton = findChild(box, "clearButton")
            verify(clearButton.visible)
            compare(findChild(box, "spinner").visible, data.loading)
            mouseMove(clearButton, clearButton.width / 2, clearButton.height / 2)
            tryCompare(clearButton, "containsMouse", true)
            compare(Qt.colorEqual(clearButton.color, "transparent"), data.loading)
            mouseClick(clearButton)
            compare(box.text, "")
            compare(cleared, 1)
        }

        function test_searchBoxPlaceholder() {
            var box = createTemporaryObject(searchComponent, window, { placeholderText: "Search" })
            var placeholder = findChild(box, "placeholder")
            verify(placeholder.visible)
            compare(placeholder.font.pixelSize, Gui.Theme.textMetrics.h2PixelSize)
            compare(placeholder.opacity, 1)
            box.forceActiveFocus()
            compare(placeholder.opacity, Gui.Theme.palette.disabledOpacity)
            box.placeholderPixelSize = 20
            compare(placeholder.font.pixelSize, 20)
        }

        // A placeholder too long for the box is cut short between the magnifier and the right
        // edge, or the spinner while loading, rather than drawn under either.
        function test_searchBoxLongPlaceholder_data() {
            return [
                { tag: "idle", loading: false },
                { tag: "loading", loading: true },
            ]
        }

        function test_searchBoxLongPlaceholder(data) {
            var box = createTemporaryObject(searchComponent, window, {
                width: 240,
                placeholderText: "Search the conversions by their titles and formats",
                stateHandlerVisible: data.loading,
                contentState: data.loading ? Gui.TextFieldStates.LoadingState
                                           : Gui.TextFieldStates.DefaultState,
            })
            var placeholder = findChild(box, "placeholder")
            var icon = findChild(box, "searchIcon")
            var spinner = findChild(box, "stateHandler")
            verify(placeholder.visible)
            verify(placeholder.truncated)
            verify(placeholder.x >= icon.x + icon.width + 4)
            var end = data.loading ? spinner.x : box.width
            verify(spinner.visible === data.loading)
            verify(placeholder.x + placeholder.width <= end - 4,
                   (placeholder.x + placeholder.width) + " against " + end)

            // The clear button comes with the text, when the placeholder has gone: the two
            // never share the right end.
            box.forceActiveFocus()
            keyClick("s")
            verify(!placeholder.visible)
            verify(findChild(box, "clearButton").visible)
        }

        function test_bannerShowsClicksAndCloses() {
            var banner = createTemporaryObject(bannerComponent, window)
            verify(!banner.visible)
            var clicks = 0, closes = 0
            banner.advertisementClicked.connect(function() { ++clicks })
            banner.advertisementClosed.connect(function() { ++closes })
            banner.show("https://127.0.0.1/", "text", "qrc:/image/logo.png")
            verify(banner.visible)
            tryCompare(findChild(banner, "banner"), "status", Image.Ready)
            // As a user can: once the banner, which came by itself, takes input.
            tryCompare(banner, "__held", false, 5000)
            // A small picture lies partly under the close control: click its free corner.
            mouseClick(findChild(banner, "banner"), 2, 2)
            compare(clicks, 1)
            mouseClick(findChild(banner, "advertisementClose"), 12, 12, Qt.RightButton)
            compare(closes, 1)
            verify(!banner.visible)
        }

        function test_bannerTakesThePointerOverItsCard_data() {
            return [
                { tag: "on the picture", onPicture: true },
                { tag: "on the margin round the picture", onPicture: false },
            ]
        }

        // As the cards: hover and presses anywhere on the card stay with it, or what lies
        // under it shows its hover and takes the click.
        function test_bannerTakesThePointerOverItsCard(data) {
            var under = createTemporaryObject(underComponent, window)
            var banner = createTemporaryObject(bannerComponent, window, { x: 100, y: 100 })
            var clicks = 0
            banner.advertisementClicked.connect(function() { ++clicks })
            banner.show("https://127.0.0.1/", "text", "qrc:/image/logo.png")
            var picture = findChild(banner, "banner")
            tryCompare(picture, "status", Image.Ready)
            tryCompare(banner, "__held", false, 5000)
            mouseMove(window, 50, 50)
            verify(under.containsMouse)
            var at = data.onPicture ? picture.mapToItem(window, 2, 2)
                                    : banner.mapToItem(window, 3, banner.height / 2)
            mouseMove(window, at.x, at.y)
            verify(!under.containsMouse)
            mouseClick(window, at.x, at.y)
            compare(under.presses, 0)
            compare(clicks, data.onPicture ? 1 : 0)
        }

        // Rooms as parts of the picture's own size with the margins.
        function test_bannerFitsItsRoom_data() {
            return [
                { tag: "half as wide", width: 0.5, height: 4 },
                { tag: "half as tall", width: 4, height: 0.5 },
                { tag: "larger: never enlarged", width: 4, height: 4 },
            ]
        }

        function test_bannerFitsItsRoom(data) {
            var banner = createTemporaryObject(bannerComponent, window)
            banner.show("", "", "qrc:/image/application-logo.png")
            var picture = findChild(banner, "banner")
            tryCompare(picture, "status", Image.Ready)
            var natural = Qt.size(picture.implicitWidth, picture.implicitHeight)
            verify(natural.width > 80 && natural.height > 80)
            banner.maximumWidth = Math.round((natural.width + 16) * data.width)
            banner.maximumHeight = Math.round((natural.height + 16) * data.height)
            verify(banner.visible)
            verify(banner.width <= banner.maximumWidth && banner.height <= banner.maximumHeight)
            verify(picture.width <= natural.width && picture.height <= natural.height)
            verify(Math.abs(picture.width * natural.height - picture.height * natural.width)
                   <= Math.max(natural.width, natural.height))
            verify(data.width < 1 || data.height < 1 || picture.width === natural.width)
            var close = findChild(banner, "advertisementClose")
            verify(close.x >= 0 && close.y >= 0 && close.x + close.width <= banner.width
                   && close.y + close.height <= banner.height)
        }

        // A picture that does not load shows no card, which then takes no clicks.
        function test_bannerWithoutPictureStaysHidden() {
            var banner = createTemporaryObject(bannerComponent, window)
            banner.show("", "", "qrc:/image/no-such-banner.png")
            verify(!banner.visible)
        }
    }
}
