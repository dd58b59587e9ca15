import QtQuick 2.15
import QtTest 1.15
import vantel.gui 1.0 as Gui
import vantel.gui.orvik 1.0 as Kit

// Picking a day with the mouse and the keyboard, inside the picker's range.
Item {
    id: window
    width: 800
    height: 600

    Component {
        id: kitPicker
        Kit.DatePicker {
            selectedDate: new Date(2025, 4, 14)
            minimumDate: new Date(2025, 3, 10)
            maximumDate: new Date(2025, 5, 20)
        }
    }
    Component {
        id: genericPicker
        Gui.DatePicker { selectedDate: new Date(2030, 0, 31) }
    }

    TestCase {
        name: "DatePicker"
        when: windowShown

        // The hand rests away from where the tests make their controls: one made under a
        // resting pointer came there by itself, and is held for its moment.
        function init() {
            mouseMove(window, window.width - 1, window.height - 1)
        }

        // The cell of day `day` of the shown month.
        function cell(picker, day) {
            var grid = findChild(picker, "monthGrid")
            var cells = grid.contentItem.children
            for (var i = 0; i < cells.length; ++i) {
                var c = cells[i]
                if (c.objectName === "day" && c.cellMonth === grid.month && c.cellDate.getDate() === day)
                    return c
            }
            return null
        }

        function sameDay(a, y, m, d) {
            return a.getFullYear() === y && a.getMonth() === m && a.getDate() === d
        }

        function test_titleAndDefaults() {
            var picker = createTemporaryObject(genericPicker, window)
            compare(findChild(picker, "monthTitle").text, Qt.locale().standaloneMonthName(0) + " 2030")
            verify(sameDay(picker.minimumDate, 2000, 0, 1))
            verify(sameDay(picker.maximumDate, 2050, 11, 31))
            compare(picker.timeZoneOffset, 0)
        }

        function test_clickSelects_data() {
            return [
                { tag: "a day in range", day: 20, selected: true, expected: 20 },
                { tag: "the first day of the range", day: 1, selected: true, expected: 1 },
            ]
        }

        function test_clickSelects(data) {
            var picker = createTemporaryObject(kitPicker, window)
            var clicks = 0
            picker.dateClicked.connect(function() { ++clicks })
            waitForRendering(picker)
            var c = cell(picker, data.day)
            verify(c.valid)
            mouseClick(c)
            compare(clicks, 1)
            verify(sameDay(picker.selectedDate, 2025, 4, data.expected), picker.selectedDate.toString())
            verify(cell(picker, data.day).selected)
            verify(!cell(picker, 14).selected)
        }

        function test_daysOutOfRangeIgnoreClicks_data() {
            return [
                { tag: "before the minimum", month: 3, day: 9 },
                { tag: "the maximum itself", month: 5, day: 20 },
                { tag: "after the maximum", month: 5, day: 25 },
            ]
        }

        function test_daysOutOfRangeIgnoreClicks(data) {
            var picker = createTemporaryObject(kitPicker, window)
            picker.selectedMonth = data.month
            waitForRendering(picker)
            var clicks = 0
            picker.dateClicked.connect(function() { ++clicks })
            var c = cell(picker, data.day)
            verify(!c.valid)
            mouseClick(c)
            compare(clicks, 0)
            verify(sameDay(picker.selectedDate, 2025, 4, 14))
        }

        function test_monthArrowsStopAtTheRange() {
            var picker = createTemporaryObject(kitPicker, window)
            var previous = findChild(picker, "previousMonth")
            var next = findChild(picker, "nextMonth")
            mouseClick(previous)
            compare(picker.selectedMonth, 3)
            verify(!picker.previousMonthEnabled)
            verify(!previous.enabled)
            mouseClick(next)
            mouseClick(next)
            compare(picker.selectedMonth, 5)
            verify(!picker.nextMonthEnabled)
            mouseClick(next)
            compare(picker.selectedMonth, 5)
        }

        function test_monthStepWrapsTheYear() {
            var picker = createTemporaryObject(genericPicker, window)
            picker.selectedMonth = 11
            picker.selectedYear = 2030
            picker.showNextMonth()
            compare(picker.selectedMonth, 0)
            compare(picker.selectedYear, 2031)
            picker.showPreviousMonth()
            compare(picker.selectedMonth, 11)
            compare(picker.selectedYear, 2030)
        }

        function test_keyboard_data() {
            return [
                { tag: "right: next day", keys: [Qt.Key_Right], month: 4, day: 15 },
                { tag: "up: a week earlier", keys: [Qt.Key_Up], month: 4, day: 7 },
                { tag: "down twice: into June", keys: [Qt.Key_Down, Qt.Key_Down, Qt.Key_Down], month: 5, day: 4 },
                { tag: "left past the minimum stops", keys: [Qt.Key_Up, Qt.Key_Up, Qt.Key_Up, Qt.Key_Up, Qt.Key_Up],
                  month: 3, day: 16 },
                { tag: "page down shows June, keeps the day", keys: [Qt.Key_PageDown], month: 4, day: 14, shown: 5 },
            ]
        }

        function test_keyboard(data) {
            var picker = createTemporaryObject(kitPicker, window)
            picker.forceActiveFocus()
            for (var i = 0; i < data.keys.length; ++i)
                keyClick(data.keys[i])
            verify(sameDay(picker.selectedDate, 2025, data.month, data.day), picker.selectedDate.toString())
            compare(picker.selectedMonth, data.shown !== undefined ? data.shown : data.month)
        }

        function test_returnConfirmsTheDay() {
            var picker = createTemporaryObject(kitPicker, window)
            var clicks = 0
            picker.dateClicked.connect(function() { ++clicks })
            picker.forceActiveFocus()
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Return)
            compare(clicks, 1)
            verify(sameDay(picker.selectedDate, 2025, 4, 15))
        }

        function test_kitLook() {
            var picker = createTemporaryObject(kitPicker, window)
            compare(picker.radius, 2)
            compare(picker.monthGridPaddings, 8)
            compare(picker.titleTextPixelSize, Gui.Theme.textMetrics.h1PixelSize)
            compare(String(picker.arrowSource), "qrc:/image/normal-right-arrow.png")
            compare(picker.monthGridWidth, 7 * 37)
        }
    }
}
