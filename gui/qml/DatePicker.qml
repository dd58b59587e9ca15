import QtQuick 2.15
import QtQuick.Window 2.15
import Qt.labs.calendar 1.0
import vantel.gui 1.1 as Gui

// A month calendar: a title with the month and year between two arrows, the day names, and
// the days of the shown month. A click on a day in range selects it and emits dateClicked.
Rectangle {
    id: root

    property date minimumDate: new Date(2000, 0, 1)
    property date maximumDate: new Date(2050, 11, 31)
    property date selectedDate: new Date()
    property int selectedMonth: selectedDate.getMonth()
    property int selectedYear: selectedDate.getFullYear()
    property var daysOrderLocale: Qt.locale()
    property real timeZoneOffset: 0
    readonly property alias monthGridWidth: grid.width

    // Styling supplied by the user of the picker.
    property real contentMargins: 0
    property int delegateTextPizelSize: Gui.Theme.textMetrics.pixelSize
    property int titleTextPixelSize: Gui.Theme.textMetrics.pixelSize
    property int titleFontWeight: Font.Normal
    property real titleRowHeight: 20
    property real titleRowVerticalMargins: 0
    property real titleRowHorizontalMargins: 0
    property real titleLabelVerticalMargins: 0
    property real titleLabelHorizontalMargins: 0
    property url arrowSource: ""
    property real arrowWidth: 20
    property color arrowNormalColor: Gui.Theme.palette.textColor
    property string arrowPreviousTooltip: ""
    property string arrowNextTooltip: ""
    property real dayOfWeekMargins: 0
    property real dayOfWeekHeight: 37
    property int dayOfWeekCapitalization: Font.MixedCase
    property int dayOfWeekTextPixelSize: Gui.Theme.textMetrics.pixelSize
    property real monthGridPaddings: 0

    readonly property bool previousMonthEnabled:
        new Date(selectedYear, selectedMonth, 0) >= __startOfDay(minimumDate)
    readonly property bool nextMonthEnabled:
        new Date(selectedYear, selectedMonth + 1, 1) < maximumDate

    signal dateClicked()

    implicitWidth: column.implicitWidth + 2 * contentMargins
    implicitHeight: column.implicitHeight + 2 * contentMargins
    color: Gui.Theme.palette.lightBaseColor

    function __startOfDay(d) {
        return new Date(d.getFullYear(), d.getMonth(), d.getDate())
    }

    function showPreviousMonth() {
        if (!previousMonthEnabled)
            return
        if (selectedMonth === 0) {
            selectedMonth = 11
            --selectedYear
        } else {
            --selectedMonth
        }
    }

    function showNextMonth() {
        if (!nextMonthEnabled)
            return
        if (selectedMonth === 11) {
            selectedMonth = 0
            ++selectedYear
        } else {
            ++selectedMonth
        }
    }

    // The cell's date in local time; out of range before minimumDate or from maximumDate on.
    function localDate(cellDate) {
        return new Date(cellDate.getTime() - timeZoneOffset)
    }
    function inRange(cellDate) {
        var d = localDate(cellDate)
        return d >= __startOfDay(minimumDate) && d < maximumDate
    }
    function isValid(cellDate, cellMonth) {
        return cellMonth === grid.month && inRange(cellDate)
    }
    function isSelected(cellDate) {
        var d = localDate(cellDate)
        return d.getFullYear() === selectedDate.getFullYear() && d.getMonth() === selectedDate.getMonth()
                && d.getDate() === selectedDate.getDate()
    }

    // Chooses a day of the shown month; ignored outside it or outside the range.
    function selectDay(cellDate, cellMonth) {
        if (!isValid(cellDate, cellMonth))
            return false
        selectedDate = localDate(cellDate)
        dateClicked()
        return true
    }

    // Moves the selection by `days`, showing the month it lands in; not past the range.
    function moveSelection(days) {
        var d = new Date(selectedDate.getFullYear(), selectedDate.getMonth(),
                         selectedDate.getDate() + days)
        if (d < __startOfDay(minimumDate) || d >= maximumDate)
            return
        selectedDate = d
        selectedMonth = d.getMonth()
        selectedYear = d.getFullYear()
    }

    activeFocusOnTab: true
    Keys.onLeftPressed: moveSelection(-1)
    Keys.onRightPressed: moveSelection(1)
    Keys.onUpPressed: moveSelection(-7)
    Keys.onDownPressed: moveSelection(7)
    Keys.onPressed: {
        if (event.key === Qt.Key_PageUp)
            showPreviousMonth()
        else if (event.key === Qt.Key_PageDown)
            showNextMonth()
        else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)
            dateClicked()
        else
            return
        event.accepted = true
    }

    Column {
        id: column
        x: root.contentMargins
        y: root.contentMargins

        Item {
            objectName: "titleRow"
            width: grid.width + 2 * root.monthGridPaddings
            height: root.titleRowHeight + 2 * root.titleRowVerticalMargins

            Text {
                objectName: "monthTitle"
                x: root.titleRowHorizontalMargins + root.titleLabelHorizontalMargins
                anchors.verticalCenter: parent.verticalCenter
                anchors.verticalCenterOffset: root.titleLabelVerticalMargins
                text: root.daysOrderLocale.standaloneMonthName(root.selectedMonth) + " " + root.selectedYear
                color: Gui.Theme.palette.textColor
                font.pixelSize: root.titleTextPixelSize
                font.weight: root.titleFontWeight
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: root.titleRowHorizontalMargins
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Gui.IconButton {
                    objectName: "previousMonth"
                    width: root.arrowWidth
                    height: 20
                    iconWidth: root.arrowWidth
                    iconHeight: 20
                    iconRotation: 180
                    iconSource: root.arrowSource
                    normalColor: root.arrowNormalColor
                    tooltipText: root.arrowPreviousTooltip
                    enabled: root.previousMonthEnabled
                    onClicked: root.showPreviousMonth()
                }
                Gui.IconButton {
                    objectName: "nextMonth"
                    width: root.arrowWidth
                    height: 20
                    iconWidth: root.arrowWidth
                    iconHeight: 20
                    iconSource: root.arrowSource
                    normalColor: root.arrowNormalColor
                    tooltipText: root.arrowNextTooltip
                    enabled: root.nextMonthEnabled
                    onClicked: root.showNextMonth()
                }
            }
        }

        DayOfWeekRow {
            x: root.monthGridPaddings
            width: grid.width
            height: root.dayOfWeekHeight
            topPadding: root.dayOfWeekMargins
            bottomPadding: root.dayOfWeekMargins
            locale: root.daysOrderLocale
            delegate: Text {
                text: model.shortName
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: Gui.Theme.palette.textColor
                opacity: Gui.Theme.palette.disabledOpacity
                font.pixelSize: root.dayOfWeekTextPixelSize
                font.capitalization: root.dayOfWeekCapitalization
                font.letterSpacing: Screen.devicePixelRatio > 1.5 ? -0.5 : 0
            }
        }

        Rectangle {
            width: grid.width + 2 * root.monthGridPaddings
            height: 1
            color: Gui.Theme.palette.borderColor
        }

        MonthGrid {
            id: grid
            objectName: "monthGrid"
            x: root.monthGridPaddings
            topPadding: root.monthGridPaddings
            bottomPadding: root.monthGridPaddings
            width: 7 * 37
            height: 6 * 37 + topPadding + bottomPadding
            spacing: 0
            month: root.selectedMonth
            year: root.selectedYear
            locale: root.daysOrderLocale

            delegate: Item {
                id: cell
                objectName: "day"
                width: 37
                height: 37
                readonly property date cellDate: model.date
                readonly property int cellMonth: model.month
                readonly property bool valid: root.isValid(cellDate, cellMonth)
                readonly property bool selected: valid && root.isSelected(cellDate)

                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    visible: cell.valid
                    color: cell.selected ? Gui.Theme.palette.primaryColor
                         : dayArea.pressed ? Gui.Theme.palette.listPressedColor
                         : dayArea.containsMouse ? Gui.Theme.palette.listHoveredColor : "transparent"
                }
                Text {
                    anchors.centerIn: parent
                    text: model.day
                    font.pixelSize: root.delegateTextPizelSize
                    color: cell.selected ? Gui.Theme.palette.whiteBaseColor : Gui.Theme.palette.textColor
                    opacity: cell.valid ? 1 : Gui.Theme.palette.disabledOpacity
                }
                MouseArea {
                    id: dayArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: cell.valid ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: root.selectDay(cell.cellDate, cell.cellMonth)
                }
            }
        }
    }
}
