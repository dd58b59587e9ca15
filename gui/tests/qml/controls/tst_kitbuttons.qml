import QtQuick 2.15
import QtTest 1.15
import vantel.gui 1.0 as Gui
import vantel.gui.orvik 1.0 as Kit

// Buttons of the kit with the product's primary colour: their pressed and hovered looks,
// tool tips and cursor, and the split dropdown button.
Item {
    id: window
    width: 800
    height: 600

    readonly property alias windowTooltip: tip

    Kit.Palette { id: productPalette; primaryColor: "#9C72DA" }

    Component {
        id: primaryComponent
        Kit.PrimaryButton {
            x: 100; y: 100; width: 40; height: 40
            iconSource: "qrc:/image/plus.png"
            backgroundColor: productPalette.primaryColor
            buttonPressedColor: productPalette.buttonPressedColor
            buttonHoveredColor: productPalette.buttonHoveredColor
        }
    }
    Component {
        id: dropdownComponent
        Kit.DropdownButton { x: 50; y: 300; width: 240; model: ["Convert to MP3", "Convert to M4A", "Convert to OGG"] }
    }
    Kit.Tooltip { id: tip }

    TestCase {
        name: "KitButtons"
        when: windowShown

        // The hand rests away from where the tests make their controls: one made under a
        // resting pointer came there by itself, and is held for its moment.
        function init() {
            mouseMove(window, window.width - 1, window.height - 1)
        }

        function cleanup() {
            tip.hideTooltip()
            tip.opacity = 0
        }

        function test_stateColoursOfThePrimary_data() {
            return [
                { tag: "pressed", property: "buttonPressedColor", expected: "#855dd1" },
                { tag: "hovered", property: "buttonHoveredColor", expected: "#8e65d5" },
            ]
        }

        function test_stateColoursOfThePrimary(data) {
            compare(String(productPalette[data.property]), data.expected)
        }

        function test_paletteEntries_data() {
            return [
                { tag: "danger", name: "dangerColor", expected: "#ff2b00" },
                { tag: "success", name: "successColor", expected: "#4bc70c" },
                { tag: "warning", name: "warningColor", expected: "#ffcb00" },
                { tag: "status text", name: "statusTextColor", expected: "#7f7f7f" },
                { tag: "overlay text", name: "overlayTextColor", expected: "#ffffff" },
                { tag: "overlay window", name: "overlayWindowColor", expected: Qt.rgba(0, 0, 0, 0.65) },
                { tag: "inverted delimiter", name: "delimiterInvertedColor", expected: "#ffffff" },
                { tag: "status shade", name: "statusTextShadeColor", expected: productPalette.lightGrayBaseColor },
                { tag: "alternate light", name: "alternateBaseLightColor",
                  expected: productPalette.mix(productPalette.textColor, productPalette.baseColor, 0.0196) },
                { tag: "alternate text with alpha", name: "alternateTextColorWithAlpha",
                  expected: productPalette.alpha(productPalette.system.windowText, 0.68) },
            ]
        }

        function test_paletteEntries(data) {
            verify(productPalette[data.name] !== undefined, data.name + " missing")
            verify(Qt.colorEqual(productPalette[data.name], data.expected),
                   data.name + " is " + productPalette[data.name])
        }

        function test_pressedPrimaryChangesColour() {
            var button = createTemporaryObject(primaryComponent, window)
            var background = button.background
            compare(String(background.color), "#9c72da")
            mouseMove(button, 20, 20)
            tryCompare(background, "color", productPalette.buttonHoveredColor)
            compare(String(background.color), "#8e65d5")
            mousePress(button, 20, 20)
            compare(String(background.color), "#855dd1")
            mouseRelease(button, 20, 20)
            button.clickable = false
            mousePress(button, 20, 20)
            compare(String(background.color), "#9c72da")
            mouseRelease(button, 20, 20)
        }

        function test_iconOnlyButtonShowsItsTooltip() {
            var button = createTemporaryObject(primaryComponent, window,
                                               { tooltipText: "Add Video", tooltipAlign: Qt.AlignLeft })
            mouseMove(button, 20, 20)
            tryCompare(tip, "opacity", 1, 2000)
            compare(tip.text, "Add Video")
            compare(tip.x, button.x - 16)
            mousePress(button, 20, 20)
            tryCompare(tip, "visible", false, 1000)
            mouseRelease(button, 20, 20)
        }

        function test_leavingHidesTheTooltip() {
            var button = createTemporaryObject(primaryComponent, window, { tooltipText: "Add Video" })
            mouseMove(button, 20, 20)
            tryCompare(tip, "opacity", 1, 2000)
            mouseMove(window, 500, 500)
            tryCompare(tip, "visible", false, 1000)
        }

        function test_buttonWithoutTooltipTextShowsNone() {
            var button = createTemporaryObject(primaryComponent, window)
            mouseMove(button, 20, 20)
            wait(800)
            compare(tip.visible, false)
        }

        function test_cursor_data() {
            return [ { tag: "clickable", clickable: true, shape: Qt.PointingHandCursor },
                     { tag: "not clickable", clickable: false, shape: Qt.ArrowCursor } ]
        }

        function test_cursor(data) {
            var button = createTemporaryObject(primaryComponent, window, { clickable: data.clickable })
            compare(findChild(button, "cursorArea").cursorShape, data.shape)
        }

        function test_dropdownMainPartRunsTheChoice() {
            var dropdown = createTemporaryObject(dropdownComponent, window)
            var runs = []
            dropdown.buttonClicked.connect(function() { runs.push(dropdown.currentText) })
            mouseClick(dropdown, 20, dropdown.height / 2)
            compare(runs, ["Convert to MP3"])
            verify(!dropdown.popup.visible)
        }

        function test_dropdownArrowOpensTheChoices() {
            var dropdown = createTemporaryObject(dropdownComponent, window)
            var runs = 0
            dropdown.buttonClicked.connect(function() { ++runs })
            mouseClick(dropdown, dropdown.width - 20, dropdown.height / 2)
            tryCompare(dropdown.popup, "opened", true)
            compare(dropdown.indicator.source, "qrc:/image/arrow-up.png")
            compare(dropdown.popup.y, dropdown.height + 4)
            compare(dropdown.popup.width, dropdown.width)
            var list = dropdown.popup.contentItem
            waitForRendering(list)
            mouseClick(list.itemAtIndex(2))
            tryCompare(dropdown.popup, "visible", false)
            compare(dropdown.currentIndex, 2)
            compare(runs, 0)
            mouseClick(dropdown, 20, dropdown.height / 2)
            compare(runs, 1)
            compare(findChild(dropdown, "displayText").text, "Convert to OGG")
        }

        function test_dropdownKeyboardChoice() {
            var dropdown = createTemporaryObject(dropdownComponent, window)
            dropdown.forceActiveFocus()
            keyClick(Qt.Key_Down)
            compare(dropdown.currentIndex, 1)
            keyClick(Qt.Key_Space)
            tryCompare(dropdown.popup, "opened", true)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            tryCompare(dropdown.popup, "visible", false)
            compare(dropdown.currentIndex, 2)
        }
    }
}
