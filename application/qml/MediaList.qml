import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls
import QtQuick.Templates 2.15 as T
import vantel.gui 1.0 as Gui
import vantel.gui.orvik 1.0 as Kit
import vantel.gui.orvik.singletones 1.0 as Singletones

// The scrolling list of conversions and the list-wide actions.
FocusScope {
    id: root

    property var viewModel: null
    // The window's dialog service, for the file dialog.
    property var dialog: null
    // How far up from the list's bottom the window draws over it (its cards): the rows' room
    // ends there. The last row scrolls clear of it, and the row the keyboard is on is brought
    // into view above it.
    property real coveredHeight: 0
    // The least room above what covers the list that shows a row with its ring.
    readonly property int leastRoom: 64 + 2 * 4
    readonly property int itemsCount: listView.count
    readonly property alias listView: listView
    readonly property alias addVideoAction: addVideoAction
    readonly property alias clearItemsAction: clearItemsAction
    readonly property alias pauseItemsAction: pauseItemsAction
    readonly property alias resumeItemsAction: resumeItemsAction

    readonly property string fileFilters: [
        "Video Files (*.avi *.mkv *.wmv *.mp4 *.m4v *.flv *.3gp *.mpg *.mpeg *.webm *.ts *.m2ts *.dv *.mov *.qt *.divx *.xvid)",
        "Music Files (*.mp3 *.m4a *.wma *.ogg *.wav *.flac *.ape *.aac *.ac3)",
        "All Files (*.*)"
    ].join("\n")

    Controls.Action {
        id: addVideoAction
        onTriggered: {
            if (root.dialog)
                root.processPaths(root.dialog.showOpenDialog(false, root.fileFilters), 0)
        }
    }
    Controls.Action {
        id: clearItemsAction
        enabled: !!root.viewModel && root.viewModel.clearItemsAction.enabled
        onTriggered: root.askRemoveAll()
    }
    Controls.Action {
        id: pauseItemsAction
        enabled: !!root.viewModel && root.viewModel.pauseItemsAction.enabled
        onTriggered: root.viewModel.pauseItemsAction.trigger()
    }
    Controls.Action {
        id: resumeItemsAction
        enabled: !!root.viewModel && root.viewModel.resumeItemsAction.enabled
        onTriggered: root.viewModel.resumeItemsAction.trigger()
    }

    // Adds paths[fromIndex..] in order; the first refused one stops the walk with a question
    // whose Skip goes on after it.
    function processPaths(paths, fromIndex) {
        for (var i = fromIndex; i < paths.length; ++i) {
            if (!root.viewModel.addItem(paths[i], i === paths.length - 1)) {
                askRefused(paths, i)
                return
            }
        }
    }

    function askRefused(paths, index) {
        Singletones.MessageDialog.ask(
            qsTr("File format unsupported due to licensing restrictions."),
            paths[index],
            Gui.MessageDialog.InfoIcon,
            [
                { text: qsTr("Skip"), role: Gui.MessageDialog.AcceptButton,
                  // After this dialog has closed: the next refusal reuses it.
                  callback: function() { Qt.callLater(root.processPaths, paths, index + 1) } },
                { text: qsTr("Stop"), role: Gui.MessageDialog.RejectButton }
            ])
    }

    function askRemoveAll() {
        var viewModel = root.viewModel
        Singletones.MessageDialog.ask(
            qsTr("Are you sure that you want to remove all items from the list?"),
            qsTr("You can also delete files permanently."),
            Gui.MessageDialog.WarningIcon,
            [
                { text: qsTr("Remove"), role: Gui.MessageDialog.AcceptButton,
                  callback: function() { viewModel.clearItems() } },
                { text: qsTr("Delete Files"), role: Gui.MessageDialog.CriticalButton,
                  callback: function() { viewModel.clearItems(true) } },
                { text: qsTr("Cancel"), role: Gui.MessageDialog.RejectButton }
            ])
    }

    MouseArea {
        anchors.fill: parent
        onClicked: listView.forceActiveFocus()
    }

    ListView {
        id: listView
        objectName: "mediaListView"
        anchors.fill: parent
        clip: true
        focus: true
        // An empty list would be a stop that shows nothing. The list that held the keyboard
        // as its last row went keeps the stop until the keyboard has passed on: Qt refuses
        // to take it from the item that has the keyboard, and would leave it for good.
        activeFocusOnTab: count > 0 || activeFocus
        bottomMargin: root.coveredHeight
        interactive: contentHeight + bottomMargin > height
        keyNavigationEnabled: false
        maximumFlickVelocity: Qt.platform.os === "osx" ? 1000 : maximumFlickVelocity
        model: root.viewModel ? root.viewModel.mediaItems : null
        header: Item { width: 1; height: 16 }
        footer: Item { width: 1; height: 34 }
        Controls.ScrollBar.vertical: Kit.ScrollBar { id: scrollBar }

        Gui.PlainScrollHelper { flickable: listView }

        Keys.onUpPressed: scrollBar.decrease()
        Keys.onDownPressed: scrollBar.increase()

        // Brings the row into view above what covers the list, with room for its ring,
        // scrolling no more than that. The keys scroll the list without moving the selection,
        // so the row the keyboard is on can lie out of view.
        function revealRow(index) {
            positionViewAtIndex(index, ListView.Contain)
            var row = itemAtIndex(index)
            if (!row)
                return
            var ring = 4
            var top = row.y - ring
            var bottom = row.y + row.height + ring
            var shown = height - bottomMargin
            if (top < contentY)
                contentY = Math.max(top, originY)
            else if (bottom > contentY + shown)
                contentY = Math.min(bottom - shown, originY + contentHeight + bottomMargin - height)
        }

        // A card that comes, or a smaller window, may cover the row the keyboard is on: it
        // comes back into view.
        function keepKeyboardRowInView() {
            if (activeFocus && currentIndex >= 0)
                revealRow(currentIndex)
        }
        // Only when the keyboard shows in the list: the list also holds it after a click on a
        // row's play button, and a card's coming then scrolled the list from where the user
        // had left it back to that row, under the resting pointer.
        function keepShownKeyboardRowInView() {
            if (keyboardShown)
                keepKeyboardRowInView()
        }
        onBottomMarginChanged: keepShownKeyboardRowInView()
        onHeightChanged: keepShownKeyboardRowInView()

        // Whether the keyboard came to the list with the keys, until it leaves or the pointer
        // presses a row: the row the list selects while it holds the keyboard, in place of
        // one removed or played, shows it as the row Tab reached did.
        property bool keyboardShown: false

        // Every round of Tab enters the list at its selected row: the list keeps the focus of
        // whatever had it inside, the row's last button, which Tab would go to instead.
        onActiveFocusChanged: {
            if (activeFocus)
                return
            keyboardShown = false
            if (currentItem)
                currentItem.focus = true
        }

        // The last row went with the keyboard: the next stop of the round takes it, once the
        // empty window's own stops show.
        function passKeyboardOn() {
            var next = activeFocus && count === 0 ? nextItemInFocusChain(true) : null
            if (next)
                next.forceActiveFocus(Qt.TabFocusReason)
        }
        onCountChanged: {
            if (count === 0 && activeFocus)
                Qt.callLater(passKeyboardOn)
        }

        // Rows come in at the top: show them, wherever the list was scrolled to. Once the
        // model's turn is over: moving the view while it takes several rows in one turn lays
        // out delegates for rows it has not inserted yet.
        Connections {
            target: listView.model
            ignoreUnknownSignals: true
            function onRowsInserted(parent, first, last) {
                if (first === 0)
                    Qt.callLater(listView.positionViewAtBeginning)
            }
            function onRowsRemoved(parent, first, last) {
                listView.removalPending = true
                Qt.callLater(listView.revealAfterRemoval)
            }
        }

        // The view hands the keyboard to the row selected in place of a removed one before it
        // moves the rows below up: measured then, that row lies a row lower than it will be
        // drawn, and bringing it into view there scrolled it out above a room of one row. It
        // is brought into view once the rows have their places. The view lays them out here
        // only when it holds the keyboard and rows are left: the window's own frame lays out
        // the rest together.
        property bool removalPending: false
        function revealAfterRemoval() {
            var reveal = activeFocus && count > 0
            if (reveal)
                forceLayout()
            removalPending = false
            if (reveal)
                keepKeyboardRowInView()
        }

        // Playing an item selects its row, also one scrolled out of view (it has no delegate),
        // and brings it into view at once. The view would otherwise chase that row at its next
        // layout, which came with a card or a conversion's end long after the user had
        // scrolled away; positioning the view ends the chase.
        readonly property var playerItem: root.viewModel && root.viewModel.playerViewModel
                                          ? root.viewModel.playerViewModel.currentItem : null
        onPlayerItemChanged: {
            var row = playerItem && model ? model.rowOf(playerItem) : -1
            if (row < 0)
                return
            currentIndex = row
            if (!removalPending)
                revealRow(row)
        }

        // A control, for the reason its focus came: a ring shows the row that Tab reached,
        // not the one a click or the player made current.
        delegate: T.Control {
            id: wrapper
            objectName: "mediaListEntry"
            // The rows' required properties make the roles arrive as required ones too.
            required property var object
            required property int index
            readonly property var item: object
            width: listView.width
            height: row.height
            hoverEnabled: false
            // Above the next row, which would cover the lower side of the ring.
            z: visualFocus ? 1 : 0
            onVisualFocusChanged: {
                if (!visualFocus)
                    return
                listView.keyboardShown = true
                if (!listView.removalPending)
                    listView.revealRow(wrapper.index)
            }
            onActiveFocusChanged: {
                if (activeFocus && listView.keyboardShown)
                    focusReason = Qt.TabFocusReason
            }

            MediaItem {
                id: row
                objectName: "mediaItemRow"
                width: Math.min(listView.width - 34 - scrollBar.visibleWidth, 1080)
                x: Math.round((listView.width - width) / 2 - scrollBar.neededOffset)
                viewModel: wrapper.item
                isLastItem: wrapper.index === listView.count - 1
                // The row the keys act on is the one drawn selected; it follows the player's
                // current item and the user's presses.
                isCurrentItem: wrapper.ListView.isCurrentItem
                listActions: root
                keyboardInList: listView.activeFocus
                focusShown: wrapper.visualFocus
                // A button shows the keyboard however it came to it, by a click too: the row
                // that takes it over when the button's row goes shows it as well. A press
                // elsewhere on the row leaves no ring.
                onSelected: {
                    listView.keyboardShown = keyboardOnButtons
                    listView.currentIndex = wrapper.index
                }
                onKeyboardOnButtonsChanged: if (keyboardOnButtons) listView.keyboardShown = true
                onBacktabFromButtons: wrapper.forceActiveFocus(Qt.BacktabFocusReason)
                onRevealRequested: listView.revealRow(wrapper.index)
            }
        }
    }
}
