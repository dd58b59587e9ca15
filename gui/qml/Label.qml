import QtQuick 2.15

Text {
    color: Theme.palette.textColor
    font.pixelSize: Theme.textMetrics.pixelSize
    opacity: enabled ? 1 : Theme.palette.disabledOpacity
    verticalAlignment: lineHeight > 1 && wrapMode === Text.NoWrap ? Text.AlignVCenter : Text.AlignTop
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
