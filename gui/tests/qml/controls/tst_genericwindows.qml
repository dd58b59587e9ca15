import QtQuick 2.15
import QtQuick.Controls 1.4 as Controls1
import QtTest 1.15
import vantel.gui 1.0 as Gui
import vantel.gui.orvik 1.0 as Kit

// The window-level generic controls: the application window's strips, the About view, the
// classic scroll bar and combo box, and what the modules register.
Item {
    id: window
    width: 800
    height: 600

    Component {
        id: appWindowComponent
        Gui.ApplicationWindow {
            width: 400
            height: 300
            toolBar: Rectangle { objectName: "bar"; height: 30 }
            statusBar: Rectangle { objectName: "status"; height: 20 }
            Rectangle { objectName: "content"; anchors.fill: parent }
        }
    }
    Component {
        id: menuWindowComponent
        Gui.ApplicationWindow {
            width: 400
            height: 300
            menuBar: Controls1.MenuBar {
                Controls1.Menu {
                    title: "File"
                    Controls1.MenuItem { objectName: "openEntry"; text: "Open"; property string nativeShortcut: "Ctrl+Shift+K" }
                    Controls1.MenuItem { objectName: "plainEntry"; text: "Plain" }
                }
            }
        }
    }
    Component {
        id: itemMenuWindowComponent
        Gui.ApplicationWindow {
            width: 400
            height: 300
            menuBar: Rectangle { objectName: "menuStrip"; height: 24 }
            toolBar: Rectangle { height: 30 }
        }
    }
    Component {
        id: listComponent
        Item {
            property alias contentY: flick.contentY
            property alias contentHeight: flick.contentHeight
            property alias bar: scrollBar
            width: 240; height: 220
            Flickable {
                id: flick
                x: 10; y: 10; width: 200; height: 200
                contentHeight: 1000
            }
            Gui.ScrollBar { id: scrollBar; flickable: flick }
        }
    }
    Component {
        id: comboComponent
        Gui.ComboBox {
            textRole: "name"
            model: [ { name: "MP3" }, { name: "M4A" }, { name: "OGG" } ]
        }
    }

    TestCase {
        name: "GenericWindows"
        when: windowShown

        // The hand rests away from where the tests make their controls: one made under a
        // resting pointer came there by itself, and is held for its moment.
        function init() {
            mouseMove(window, window.width - 1, window.height - 1)
        }

        function test_strips() {
            var app = createTemporaryObject(appWindowComponent, window)
            var bar = findChild(app, "bar")
            var status = findChild(app, "status")
            var content = app.contentItem
            compare(bar.mapToItem(app, 0, 0).y, 0)
            compare(bar.width, 400)
            compare(content.mapToItem(app, 0, 0).y, 30)
            compare(content.height, 300 - 30 - 20)
            compare(status.mapToItem(app, 0, 0).y, 300 - 20)
            compare(findChild(app, "content").height, content.height)
        }

        function test_itemMenuBarSitsAboveTheToolBar() {
            var app = createTemporaryObject(itemMenuWindowComponent, window)
            var strip = findChild(app, "menuStrip")
            compare(strip.mapToItem(app, 0, 0).y, 0)
            compare(strip.width, 400)
            compare(app.contentItem.mapToItem(app, 0, 0).y, 24 + 30)
        }

        function test_menuEntriesTakeTheirNativeShortcuts() {
            var app = createTemporaryObject(menuWindowComponent, window)
            var open = app.menuBar.menus[0].items[0]
            var plain = app.menuBar.menus[0].items[1]
            tryCompare(open, "shortcut", "Ctrl+Shift+K")
            compare(String(plain.shortcut), "")
            verify(app.menuBar.__contentItem)
            compare(app.menuBar.__contentItem.parent.objectName, "menuBarArea")
        }

        function test_aboutView() {
            var component = Qt.createComponent("qrc:/gui/qml/vantel/gui/About.qml")
            compare(component.status, Component.Ready, component.errorString())
            var about = createTemporaryObject(component, window)
            compare(about.dialogTitle, "About " + Qt.application.name)
            compare(about.dialogResizable, false)
            var copyright = findChild(about, "aboutCopyright")
            compare(about.width, copyright.implicitWidth + 120)

            var closes = 0
            about.dialogCloseRequested.connect(function() { ++closes })
            about.forceActiveFocus()
            keyClick(Qt.Key_Escape)
            compare(closes, 1)
        }

        function test_classicScrollBar_data() {
            return [
                { tag: "down button: a quarter view", part: "scrollDown", start: 0, end: 50 },
                { tag: "up button at the top stays", part: "scrollUp", start: 0, end: 0 },
                { tag: "up button", part: "scrollUp", start: 300, end: 250 },
                { tag: "down button near the end stops there", part: "scrollDown", start: 780, end: 800 },
            ]
        }

        function test_classicScrollBar(data) {
            var list = createTemporaryObject(listComponent, window)
            verify(list.bar.visible)
            compare(list.bar.width, 24)
            list.contentY = data.start
            mouseClick(findChild(list.bar, data.part))
            compare(list.contentY, data.end)
        }

        function test_classicScrollBarGrooveAndHandle() {
            var list = createTemporaryObject(listComponent, window)
            var groove = findChild(list.bar, "groove")
            var handle = findChild(list.bar, "handle")
            verify(handle.height >= 20)
            fuzzyCompare(handle.height, groove.height * 200 / 1000, 0.5)
            mouseClick(groove, groove.width / 2, groove.height - 1)
            compare(list.contentY, 800)
            compare(handle.y + handle.height, groove.height)
            mouseDrag(handle, handle.width / 2, handle.height / 2, 0, -groove.height)
            compare(list.contentY, 0)
            list.contentHeight = 100
            verify(!list.bar.visible)
        }

        function test_comboBoxTextRole() {
            var combo = createTemporaryObject(comboComponent, window)
            compare(combo.displayText, "MP3")
            combo.forceActiveFocus()
            keyClick(Qt.Key_Down)
            compare(combo.displayText, "M4A")
            compare(findChild(combo, "displayText").text, "M4A")
            compare(combo.implicitWidth, 200)
            compare(combo.implicitHeight, 40)
        }

        function test_messageDialogIconNumbers_data() {
            return [
                { tag: "NoIcon", value: Gui.MessageDialog.NoIcon, expected: 0 },
                { tag: "AppIcon", value: Gui.MessageDialog.AppIcon, expected: 1 },
                { tag: "InfoIcon", value: Gui.MessageDialog.InfoIcon, expected: 2 },
                { tag: "SuccessIcon", value: Gui.MessageDialog.SuccessIcon, expected: 3 },
                { tag: "QuestionIcon", value: Gui.MessageDialog.QuestionIcon, expected: 4 },
                { tag: "WarningIcon", value: Gui.MessageDialog.WarningIcon, expected: 5 },
                { tag: "ErrorIcon", value: Gui.MessageDialog.ErrorIcon, expected: 6 },
            ]
        }

        function test_messageDialogIconNumbers(data) {
            compare(data.value, data.expected)
        }

        function test_registeredTypes_data() {
            return [
                { tag: "gui ApplicationWindow", module: "vantel.gui 1.0", type: "ApplicationWindow" },
                { tag: "gui ComboBox", module: "vantel.gui 1.0", type: "ComboBox" },
                { tag: "gui DatePicker", module: "vantel.gui 1.0", type: "DatePicker" },
                { tag: "gui ScrollBar", module: "vantel.gui 1.0", type: "ScrollBar" },
                { tag: "gui TextField", module: "vantel.gui 1.0", type: "TextField" },
                { tag: "gui Tooltip", module: "vantel.gui 1.0", type: "Tooltip" },
                { tag: "gui Window", module: "vantel.gui 1.0", type: "Window" },
                { tag: "kit DatePicker", module: "vantel.gui.orvik 1.0", type: "DatePicker" },
                { tag: "kit DropdownButton", module: "vantel.gui.orvik 1.0", type: "DropdownButton" },
                { tag: "kit TextField", module: "vantel.gui.orvik 1.0", type: "TextField" },
                { tag: "kit ComboBox", module: "vantel.gui.orvik 1.0", type: "ComboBox" },
                { tag: "kit Tooltip", module: "vantel.gui.orvik 1.0", type: "Tooltip" },
                { tag: "kit StateHandler", module: "vantel.gui.orvik 1.0", type: "StateHandler" },
            ]
        }

        function test_registeredTypes(data) {
            var object = Qt.createQmlObject("import " + data.module + "\n" + data.type + " {}", window)
            verify(object)
            object.destroy()
        }

        function test_kitControlsStandOnTheGenericOnes_data() {
            return [
                { tag: "TextField", kit: "TextField", property: "contentState" },
                { tag: "ComboBox", kit: "ComboBox", property: "indicatorSource" },
                { tag: "DropdownButton", kit: "DropdownButton", property: "delegateHoverColor" },
                { tag: "Tooltip", kit: "Tooltip", property: "keepVisibleAnimationShow" },
                { tag: "DatePicker", kit: "DatePicker", property: "timeZoneOffset" },
            ]
        }

        function test_kitControlsStandOnTheGenericOnes(data) {
            var object = Qt.createQmlObject("import vantel.gui.orvik 1.0\n" + data.kit + " {}", window)
            verify(object[data.property] !== undefined, data.property)
            object.destroy()
        }
    }
}
