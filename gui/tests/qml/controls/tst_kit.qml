import QtQuick 2.15
import QtTest 1.15
import vantel.gui.orvik 1.0 as Kit

Item {
    id: window
    width: 500
    height: 400

    Component {
        id: dateFieldComponent
        Kit.DateTextField {}
    }
    Component {
        id: titledComboComponent
        Kit.TitledComboBox { width: 300; title: "Format" }
    }
    Component {
        id: comboComponent
        Kit.ComboBox { width: 200 }
    }
    Component {
        id: tooltipComponent
        Kit.Tooltip {}
    }
    Rectangle {
        id: anchorItem
        x: 200; y: 100; width: 40; height: 20
    }

    TestCase {
        name: "ControlKit"
        when: windowShown

        function test_dateTextFieldTyping_data() {
            return [
                { tag: "a first digit above 3 is padded", keys: "4", text: "04." },
                { tag: "day, month and the century", keys: "123", text: "12.03.20" },
                { tag: "a dot after one digit pads the day", keys: "1.", text: "01." },
                { tag: "a dot after one month digit pads the month", keys: "121.", text: "12.01.20" },
                { tag: "the full date", keys: "311225", text: "31.12.2025" },
            ]
        }

        function test_dateTextFieldTyping(data) {
            var field = createTemporaryObject(dateFieldComponent, window)
            field.forceActiveFocus()
            for (var i = 0; i < data.keys.length; ++i)
                keyClick(data.keys[i])
            compare(field.text, data.text)
        }

        function test_dateTextFieldValidity() {
            var field = createTemporaryObject(dateFieldComponent, window)
            field.text = "31.12.2025"
            verify(field.valid)
            compare(field.date.getFullYear(), 2025)
            field.text = "31.12.20"
            verify(!field.valid)
        }

        function test_titledComboBoxWritesBack() {
            choices.index = 0
            var titled = createTemporaryObject(titledComboComponent, window, { listModel: choices })
            var combo = titled.comboBox
            compare(combo.count, 3)
            compare(combo.currentIndex, 0)
            compare(combo.displayText, "MP3")
            combo.forceActiveFocus()
            keyClick(Qt.Key_Down)
            compare(choices.index, 1)
            compare(combo.displayText, "M4A")
            // The model leads: a change there shows in the box.
            choices.index = 2
            compare(combo.currentIndex, 2)
        }

        function test_titledComboBoxWithoutModel() {
            choices.index = 0
            var titled = createTemporaryObject(titledComboComponent, window)
            var combo = titled.comboBox
            compare(combo.count, 0)
            compare(combo.currentIndex, -1)
            combo.forceActiveFocus()
            keyClick(Qt.Key_Down)
            compare(combo.currentIndex, -1)
            compare(choices.index, 0)
        }

        function test_comboListScrollsOnlyWhenNeeded_data() {
            return [
                { tag: "three entries fit", count: 3, bar: false },
                { tag: "twelve entries scroll", count: 12, bar: true },
            ]
        }

        function test_comboListScrollsOnlyWhenNeeded(data) {
            var entries = []
            for (var i = 0; i < data.count; ++i)
                entries.push("Entry " + i)
            var combo = createTemporaryObject(comboComponent, window, { model: entries })
            combo.popup.open()
            tryCompare(combo.popup, "opened", true)
            var list = findChild(combo.popup, "comboList")
            var bar = findChild(list, "comboScrollBar")
            verify(bar)
            compare(bar.visible, data.bar)
            compare(list.interactive, data.bar)
            verify(combo.popup.height <= 240 + 16)
            combo.popup.close()
        }

        function test_tooltipLayoutWidth_data() {
            return [
                { tag: "short line gets 2 px", measured: 100, multi: false, width: 102 },
                { tag: "near the limit is capped", measured: 319, multi: false, width: 320 },
                { tag: "700 px, k = 2", measured: 700, multi: false, width: 175 },
                { tag: "1000 px, k = 3", measured: 1000, multi: false, width: 320 },
                { tag: "several lines keep the widest", measured: 200, multi: true, width: 200 },
            ]
        }

        function test_tooltipLayoutWidth(data) {
            var tip = createTemporaryObject(tooltipComponent, window)
            compare(tip.layoutWidth(data.measured, data.multi), data.width)
        }

        function test_tooltipShowsBelowAndIgnoresEmptyText() {
            var tip = createTemporaryObject(tooltipComponent, window)
            tip.showTooltip("Close", anchorItem, Qt.AlignHCenter, Qt.AlignBottom)
            tryCompare(tip, "opacity", 1)
            compare(tip.text, "Close")
            compare(tip.y, anchorItem.y + anchorItem.height + 9)
            compare(tip.x + tip.width / 2, anchorItem.x + anchorItem.width / 2)

            tip.hideTooltip()
            tryCompare(tip, "visible", false)
            tip.showTooltip("", anchorItem, Qt.AlignHCenter, Qt.AlignBottom)
            wait(200)
            compare(tip.visible, false)
            compare(tip.text, "Close")
        }
    }
}
