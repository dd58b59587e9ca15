import QtQuick 2.15
import QtQml 2.15
import QtQuick.Window 2.15
import vantel.gui 1.1 as Gui
import vantel.notification 1.0

// Stacks the centre's notifications from the bottom up, newest at the bottom, and shows at
// most maxCount of them, within the room between its bottom and its parent's top less
// `reservedTop`: each card gets the room the newer ones leave as its `maximumHeight`, and an
// older card is shown only when minimumCardRoom is left for it. Draws nothing itself: the
// card comes in as `delegate`, an item with a `maximumHeight` property; a new card is held out
// of the user's reach for its first moment (Gui.Arrival), for the card to show as inactive.
Item {
    id: root

    property alias count: repeater.count
    property var viewModel: UserNotificationCenterViewModel
    property int defaultNotificationWidth: 345
    // 15 minus the 2 pixels of a card's shadow.
    property int defaultNotificationSpacing: 13
    property int maxCount: 2
    property int minimumCardRoom: 120
    property Component delegate: null
    // The height at the top of the parent that no card draws over, for what lies under the
    // cards to stay in use.
    property real reservedTop: 0
    // How high the shown cards reach from the container's bottom, the margin under them
    // included; 0 while none shows.
    readonly property real cardsHeight: column.height > 0
                                        ? column.height + column.anchors.bottomMargin : 0

    // From the bottom of the container up to the reserved top of its parent. Measured after
    // the change that moved it, not bound: a container that takes its height from its cards
    // would measure itself while they grow.
    property real __room: Infinity
    function __measureRoom() {
        __room = Window.window ? y + height - reservedTop - 2 : Infinity
    }
    onReservedTopChanged: roomTimer.restart()
    onYChanged: roomTimer.restart()
    onHeightChanged: roomTimer.restart()
    Window.onWindowChanged: roomTimer.restart()
    Window.onHeightChanged: roomTimer.restart()
    Component.onCompleted: __measureRoom()
    // Goes with the container, unlike a call queued for later.
    Timer {
        id: roomTimer
        interval: 0
        onTriggered: root.__measureRoom()
    }

    // The room that the rows before `row` (the newer ones) leave it; none past maxCount, which
    // are hidden anyway, so that a row costs the same however many there are. A row comes
    // into the repeater after the others are renumbered, and a newer row's change of height
    // shows in the column's: both are read so that a binding calling this follows them.
    function __roomLeft(row) {
        if (row.rowIndex >= maxCount)
            return 0
        var depends = [repeater.count, column.implicitHeight]
        var left = __room
        for (var i = 0; i < row.rowIndex; ++i) {
            var newer = repeater.itemAt(i)
            if (newer && newer !== row && newer.visible)
                left -= newer.height + column.spacing
        }
        return left
    }

    // The keyboard on a control of a card that goes passes on to the next stop of the round
    // after the card, as the card starts to go: left there, it would go with the card, onto
    // nothing the user sees.
    function __passKeyboardOn(card) {
        var focused = root.Window.activeFocusItem
        if (!focused || !__holds(card, focused))
            return
        // The round comes back to the card's first stop when it has none outside the card.
        var first = card.nextItemInFocusChain(true)
        var next = first
        while (next && __holds(card, next)) {
            next = next.nextItemInFocusChain(true)
            if (next === first)
                return
        }
        if (next)
            next.forceActiveFocus(Qt.TabFocusReason)
    }
    function __holds(card, item) {
        for (var up = item; up; up = up.parent) {
            if (up === card)
                return true
        }
        return false
    }

    implicitWidth: defaultNotificationWidth
    implicitHeight: column.implicitHeight + 2

    // A Column turned upside down, not a ListView: a ListView handles delegates of varying
    // height badly.
    Column {
        id: column
        anchors {
            left: parent.left
            right: parent.right
            bottom: parent.bottom
            bottomMargin: 2
        }
        spacing: root.defaultNotificationSpacing
        rotation: 180

        add: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 }
        }
        move: Transition {
            PropertyAction { property: "opacity"; value: 1 }
            NumberAnimation { properties: "x,y"; duration: 150 }
        }

        Repeater {
            id: repeater
            model: root.viewModel ? root.viewModel.userNotificationList : null

            delegate: Loader {
                id: loader
                objectName: "notificationDelegate"

                property var viewModel: model.object ? model.object : null
                readonly property int rowIndex: index
                readonly property real room: root.__roomLeft(loader)

                rotation: 180
                width: root.defaultNotificationWidth
                height: item ? Math.min(item.implicitHeight, Math.max(0, room)) : 0
                visible: index === 0 || (index > 0 && index < root.maxCount
                                         && room >= root.minimumCardRoom)
                active: visible
                sourceComponent: root.delegate

                onLoaded: item.viewModel = Qt.binding(function() { return loader.viewModel })
                // A card shown as it comes came by itself (a job's end, a feed); one shown later,
                // when a newer one the user closed made room, came because of that click.
                Component.onCompleted: if (visible) Gui.Arrival.hold()
                // Hidden for newer cards: Qt leaves the keyboard on the hidden loader.
                onVisibleChanged: if (!visible) root.__passKeyboardOn(loader)

                // A binding of the loader's: the card's own would still run while an unloaded
                // card waits to be deleted.
                Binding {
                    target: loader.item
                    property: "maximumHeight"
                    value: Math.max(0, loader.room)
                    when: loader.item !== null
                    restoreMode: Binding.RestoreNone
                }

                Connections {
                    target: loader.viewModel
                    ignoreUnknownSignals: true
                    function onAboutToClose(reason) {
                        root.__passKeyboardOn(loader)
                        // Its going pulls the older cards down, under whatever the pointer rests on.
                        loader.Gui.Arrival.movesOthers()
                        fadeOut.start()
                    }
                }

                SequentialAnimation {
                    id: fadeOut
                    NumberAnimation { target: loader; property: "opacity"; to: 0; duration: 150 }
                    ScriptAction {
                        script: {
                            if (loader.viewModel)
                                loader.viewModel.closeTriggered()
                        }
                    }
                }
            }
        }
    }
}
