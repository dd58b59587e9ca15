import QtQuick 2.15

// Base of the window tool tip: the text, where it goes and the three animations a derived
// tool tip supplies. Shown only while its opacity is above 0.
Item {
    id: root

    property string text: ""
    property Animation keepVisibleAnimationShow: null
    property Animation animationShow: null
    property Animation animationHide: null
    property int __alignment: Qt.AlignHCenter
    property int __valignment: Qt.AlignBottom
    property real __offset: 13
    readonly property int maxLineWidth: 320

    signal showTooltipRequested(string text, var item, int alignment, int valighment,
                                bool keepVisible, int textAlignment)

    opacity: 0
    visible: opacity > 0

    // The item the tool tip was last shown for.
    property var __owner: null

    function showTooltip(text, item, alignment, valignment, keepVisible, textAlignment) {
        __owner = item
        showTooltipRequested(text, item,
                             alignment === undefined ? Qt.AlignHCenter : alignment,
                             valignment === undefined ? Qt.AlignBottom : valignment,
                             !!keepVisible,
                             textAlignment === undefined ? Text.AlignLeft : textAlignment)
    }

    // With `owner`, hides only a tool tip shown for that item: the pointer may already have
    // moved on to another item that shows its own.
    function hideTooltip(owner) {
        if (owner !== undefined && owner !== __owner)
            return
        if (animationShow && animationShow.running)
            animationShow.stop()
        else if (keepVisibleAnimationShow && keepVisibleAnimationShow.running)
            keepVisibleAnimationShow.stop()
        if (animationHide)
            animationHide.restart()
    }
}
