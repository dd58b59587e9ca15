import QtQuick 2.15
import QtGraphicalEffects 1.15
import vantel.gui 1.0 as Gui

// The house calendar: the generic date picker on a card with a shadow, kit sizes and arrows.
Gui.DatePicker {
    id: root

    contentMargins: 0
    delegateTextPizelSize: Gui.Theme.textMetrics.h2PixelSize
    titleTextPixelSize: Gui.Theme.textMetrics.h1PixelSize
    titleRowHeight: 20
    titleRowVerticalMargins: 16
    titleRowHorizontalMargins: 16
    arrowSource: "qrc:/image/normal-right-arrow.png"
    arrowWidth: 20
    arrowNormalColor: Gui.Theme.palette.textColor
    arrowPreviousTooltip: qsTr("Previous month")
    arrowNextTooltip: qsTr("Next month")
    dayOfWeekMargins: 12
    dayOfWeekHeight: 37
    dayOfWeekTextPixelSize: Gui.Theme.textMetrics.h2PixelSize
    monthGridPaddings: 8

    color: Gui.Theme.palette.lightBaseColor
    radius: 2
    // The shadow is built the first time the card shows, and kept: a card not shown yet
    // costs the first frame no effect to build or shader to compile.
    property bool __shown: false
    onVisibleChanged: if (visible) __shown = true
    layer.enabled: (__shown || visible) && GraphicsInfo.api !== GraphicsInfo.Software
    layer.effect: DropShadow {
        color: Qt.rgba(0, 0, 0, 0.1); verticalOffset: 4; radius: 5; samples: 11
    }
}
