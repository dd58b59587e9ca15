import QtQuick 2.15

// Base of the kit's pop-up card. With CloseOnFocusLoose it is shown exactly while it holds the
// active focus; with CloseOnlyOnButton only open and close change it. It also closes when its
// alignment item goes away and when its flickable scrolls.
FocusScope {
    id: root

    enum ClosePolicies {
        CloseOnFocusLoose,
        CloseOnlyOnButton
    }

    property int closePolicy: Popup.CloseOnFocusLoose
    property Flickable flickable: null
    property Animation openAnimation: null
    property Item __alignItem: null
    property int __align: 0
    property real __xOffset: 0
    property real __yOffset: 0
    property real margin: 5

    signal updatePositionRequested()

    z: 1000
    visible: false

    function open() {
        visible = true
        if (closePolicy === Popup.CloseOnFocusLoose)
            forceActiveFocus()
        if (openAnimation)
            openAnimation.restart()
    }

    function close() {
        if (openAnimation)
            openAnimation.stop()
        if (closePolicy === Popup.CloseOnFocusLoose)
            focus = false
        visible = false
    }

    onActiveFocusChanged: {
        if (!activeFocus && closePolicy === Popup.CloseOnFocusLoose && visible)
            close()
    }

    Connections {
        target: root.parent
        ignoreUnknownSignals: true
        function onWidthChanged() { root.updatePositionRequested() }
        function onHeightChanged() { root.updatePositionRequested() }
    }
    Connections {
        target: root.flickable
        function onWidthChanged() { root.updatePositionRequested() }
        function onHeightChanged() { root.updatePositionRequested() }
        function onContentWidthChanged() { root.updatePositionRequested() }
        function onContentHeightChanged() { root.updatePositionRequested() }
        function onContentXChanged() { if (root.visible) root.close() }
        function onContentYChanged() { if (root.visible) root.close() }
    }
    Connections {
        target: root.__alignItem
        function onVisibleChanged() {
            if (root.visible && !root.__alignItem.visible)
                root.close()
        }
    }
}
