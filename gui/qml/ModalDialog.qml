import QtQuick 2.15
import QtQuick.Templates 2.15 as T
import QtQuick.Window 2.15

// An in-window overlay that shows one view at a time in a modal popup. The view offers
// maxHeight and may emit closeRequested.
Item {
    id: root

    property bool __animateSize: false
    property bool __closing: false
    // Where the keyboard was when the view opened, and why: it goes back there on closing.
    property Item __focusBefore: null
    property int __focusReasonBefore: Qt.OtherFocusReason
    readonly property alias opened: popup.opened
    readonly property alias view: viewLoader.item

    anchors.fill: parent
    z: 1000

    function showDialog(component) {
        viewLoader.sourceComponent = null
        if (!popup.opened && !popup.visible) {
            var focused = root.Window.activeFocusItem
            __focusBefore = focused
            __focusReasonBefore = focused && focused.focusReason !== undefined
                    ? focused.focusReason : Qt.OtherFocusReason
            popup.open()
        } else {
            __animateSize = true
        }
        viewLoader.sourceComponent = component
        __animateSize = false
    }

    function closeDialog() {
        popup.close()
    }

    // While the view shows, the keyboard stays in it or in a popup over it (a question, a
    // picker's list): a key must not reach a control behind the fade. A popup that closes
    // hands the focus to the window's content, which is behind. Not once this one closes.
    function __keepFocus() {
        var item = root.Window.activeFocusItem
        if (!popup.visible || root.__closing || !item)
            return
        for (var above = item; above; above = above.parent) {
            if (above === T.Overlay.overlay)
                return
        }
        popup.contentItem.forceActiveFocus()
    }
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() { root.__keepFocus() }
    }

    Rectangle {
        id: fade
        objectName: "fade"
        anchors.fill: parent
        color: Theme.palette.fadeLightColor
        opacity: 0
        visible: opacity > 0
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
            onWheel: wheel.accepted = true
        }
    }

    T.Popup {
        id: popup
        objectName: "modalPopup"
        parent: root
        modal: true
        dim: false
        closePolicy: T.Popup.NoAutoClose
        padding: 0
        x: Math.round((root.width - width) / 2)
        y: Math.round((root.height - height) / 2)
        width: viewLoader.item ? viewLoader.item.implicitWidth : 0
        height: viewLoader.item ? Math.min(viewLoader.item.maxHeight, root.height) : 0

        Behavior on width { enabled: root.__animateSize; NumberAnimation { duration: 150 } }
        Behavior on height { enabled: root.__animateSize; NumberAnimation { duration: 150 } }

        enter: Transition {
            ParallelAnimation {
                NumberAnimation { target: fade; property: "opacity"; from: 0; to: 0.6; duration: 200 }
                NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 200; easing.type: Easing.OutCubic }
                NumberAnimation { property: "y"; from: popup.y - 20; to: popup.y; duration: 200; easing.type: Easing.OutCubic }
            }
        }
        exit: Transition {
            ParallelAnimation {
                NumberAnimation { target: fade; property: "opacity"; to: 0; duration: 200 }
                NumberAnimation { property: "y"; to: popup.y - 20; duration: 200; easing.type: Easing.InCubic }
                NumberAnimation { property: "opacity"; to: 0; duration: 250 }
            }
        }
        onAboutToShow: root.__closing = false
        onAboutToHide: root.__closing = true
        onClosed: {
            viewLoader.sourceComponent = null
            fade.opacity = 0
            var item = root.__focusBefore
            root.__focusBefore = null
            if (item && item.visible && item.enabled)
                item.forceActiveFocus(root.__focusReasonBefore)
        }

        contentItem: Loader {
            id: viewLoader
            onLoaded: item.forceActiveFocus()
            Connections {
                target: viewLoader.item
                ignoreUnknownSignals: true
                function onCloseRequested() { popup.close() }
            }
        }
    }
}
