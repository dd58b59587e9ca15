import QtQuick 2.15
import QtTest 1.15
import vantel.gui 1.0 as Gui

Item {
    id: window
    width: 300
    height: 300

    Gui.Delayer { id: delayer }

    Flickable {
        id: list
        width: 200
        height: 100
        contentWidth: 200
        contentHeight: 1000
        Gui.PlainScrollHelper { flickable: list }
    }

    TestCase {
        name: "GenericControls"
        when: windowShown

        function test_delayerRunsOnlyTheLast() {
            var ran = []
            delayer.trigger(function() { ran.push("f") })
            wait(30)
            delayer.trigger(function() { ran.push("g") })
            compare(ran, [])
            tryCompare(ran, "length", 1, 1000)
            wait(100)
            compare(ran, ["g"])
        }

        function test_plainScrollHelperClamps_data() {
            return [
                { tag: "up at the top stays", start: 0, delta: 120, end: 0 },
                { tag: "down one step", start: 0, delta: -120, end: 120 },
                { tag: "up past the top snaps to it", start: 50, delta: 120, end: 0 },
                { tag: "large turn near the end lands on it", start: 850, delta: -480, end: 900 },
                { tag: "down at the end stays", start: 900, delta: -120, end: 900 },
                // The margins the flickable keeps round its content are part of the way.
                { tag: "down to the end of a bottom margin", start: 850, delta: -480,
                  bottomMargin: 60, end: 960 },
                { tag: "up to the start of a top margin", start: 50, delta: 480, topMargin: 30,
                  end: -30 },
            ]
        }

        function test_plainScrollHelperClamps(data) {
            list.topMargin = data.topMargin || 0
            list.bottomMargin = data.bottomMargin || 0
            list.contentY = data.start
            mouseWheel(list, 50, 50, 0, data.delta)
            compare(list.contentY, data.end)
        }

        function test_iconButtonVersions_data() {
            return [
                { tag: "1.0", version: "1.0", name: "iconButton10" },
                { tag: "1.1", version: "1.1", name: "iconButton11" },
            ]
        }

        function test_iconButtonVersions(data) {
            var button = Qt.createQmlObject(
                "import vantel.gui " + data.version + "\nIconButton {}", window)
            verify(button)
            compare(button.objectName, data.name)
            button.destroy()
        }

        function test_paletteMixWeighsTheFirstColour() {
            var mixed = Gui.Theme.palette.mix(Qt.rgba(0, 0, 0, 1), Qt.rgba(1, 1, 1, 1), 0.25)
            compare(mixed.r, 0.75)
            compare(mixed.a, 1)
        }

        function test_typesInstantiate_data() {
            return [ { tag: "BusyIndicator" }, { tag: "RoundImage" }, { tag: "TextFieldStates" },
                     { tag: "ToolBarSeparator" }, { tag: "Window" }, { tag: "ModalDialog" },
                     { tag: "Label" }, { tag: "ColoredImage" } ]
        }

        function test_typesInstantiate(data) {
            var object = Qt.createQmlObject("import vantel.gui 1.0\n" + data.tag + " {}", window)
            verify(object)
            object.destroy()
        }

        function test_roundImagePlaceholderFadesWhenReady() {
            var image = Qt.createQmlObject("import vantel.gui 1.0\nRoundImage { width: 40; height: 40 }", window)
            var placeholder = findChild(image, "placeholder")
            compare(placeholder.opacity, 1)
            image.source = "qrc:/image/logo.png"
            tryCompare(placeholder, "opacity", 0)
            image.source = ""
            compare(placeholder.opacity, 1)
            image.destroy()
        }

        // These tests draw in software, where no shader can tint: the icon shows untinted.
        function test_coloredImageShowsUntintedWithoutShaders() {
            var icon = Qt.createQmlObject("import vantel.gui 1.0\nColoredImage { width: 40; height: 40; color: \"red\"; source: \"qrc:/image/logo.png\" }", window)
            var image = findChild(icon, "image")
            tryCompare(image, "status", Image.Ready)
            verify(!icon.tinted)
            verify(image.visible)
            icon.destroy()
        }

        function test_textFieldStates() {
            compare(Gui.TextFieldStates.LoadingState, 1)
            compare(Gui.TextFieldStates.ErrorState, 2)
        }

        function test_themeHasGenericMetrics() {
            compare(Gui.Theme.textMetrics.h4PixelSize, Gui.Theme.textMetrics.pixelSize + 6)
            compare(Gui.Theme.textMetrics.h2LineHeight, 20)
        }
    }
}
