import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls
import vantel.application 1.0
import vantel.gui 1.0 as Gui
import vantel.gui.orvik 1.0 as Kit
import vantel.gui.orvik.singletones 1.0 as Singletones
import vantel.quill 1.0 as Quill

// One row of the conversion list: thumbnail control, title, status line, hover buttons and
// a context menu made on demand.
Item {
    id: root

    required property var viewModel
    required property bool isLastItem
    // The selected row: drawn marked, and the Delete keys act on it.
    required property bool isCurrentItem
    // The list's actions (add, remove all, pause all, resume all); null outside a list.
    property var listActions: null
    // Whether the list holding the row has the keyboard.
    property bool keyboardInList: false
    // Whether the row itself has the focus, reached with the keyboard: a ring round it shows
    // it, as round the kit's buttons.
    property bool focusShown: false

    readonly property int itemState: viewModel ? viewModel.state : MediaItemViewModel.NoState
    readonly property alias showAction: showAction
    readonly property alias togglePlayerAction: togglePlayerAction
    readonly property alias removeAction: removeRowAction
    readonly property alias pauseConversionAction: pauseConversionAction
    readonly property alias resumeConversionAction: resumeConversionAction
    readonly property alias removeFileAction: removeFileAction
    readonly property alias hovered: mouseArea.containsMouse
    // One of the row's buttons has the keyboard, and shows it.
    readonly property bool keyboardOnButtons: removeButton.activeFocus || showButton.activeFocus
    property var contextMenu: null

    // A press of the pointer on the row or on one of its buttons: the list makes it its
    // current row.
    signal selected()
    // Shift+Tab on the row's first button. The way back passes over whatever holds the item
    // it starts from, so it never stops at the list's entry for the row by itself.
    signal backtabFromButtons()
    // A key is about to act on the row, or the keyboard came to one of its buttons: the list
    // brings the row into view, so nothing is done where the user cannot see it.
    signal revealRequested()

    // The picture is put into the provider by another listener of the same change signal:
    // ask for it once every listener has run, not from inside the signal.
    property string thumbnailSource: ""
    function updateThumbnail() {
        thumbnailSource = viewModel && viewModel.thumbnail !== ""
                ? "image://thumbnailProvider/" + viewModel.thumbnail : ""
    }
    onViewModelChanged: updateThumbnail()
    Connections {
        target: root.viewModel
        ignoreUnknownSignals: true
        function onThumbnailChanged() { Qt.callLater(root.updateThumbnail) }
    }

    implicitWidth: 640
    implicitHeight: 64

    Controls.Action {
        id: showAction
        enabled: !!root.viewModel && root.viewModel.showOutputAvailable
        onTriggered: root.viewModel.showOutput()
    }
    Controls.Action {
        id: togglePlayerAction
        enabled: !!root.viewModel && (root.viewModel.playAvailable || root.viewModel.pauseAvailable)
        onTriggered: root.viewModel.togglePlay()
    }
    Controls.Action {
        id: removeRowAction
        onTriggered: root.viewModel.deleteItem()
    }
    Controls.Action {
        id: pauseConversionAction
        enabled: root.itemState === MediaItemViewModel.ConvertState
        onTriggered: root.viewModel.pauseConverter()
    }
    Controls.Action {
        id: resumeConversionAction
        enabled: root.itemState === MediaItemViewModel.PauseState
        onTriggered: root.viewModel.resumeConverter()
    }
    Controls.Action {
        id: removeFileAction
        onTriggered: root.askRemoveFile()
    }
    Controls.Action {
        id: playAction
        enabled: !!root.viewModel && root.viewModel.playAvailable
        onTriggered: root.viewModel.play()
    }
    Controls.Action {
        id: pauseAction
        enabled: !!root.viewModel && root.viewModel.pauseAvailable
        onTriggered: root.viewModel.pause()
    }

    // Only the selected row listens, or every row would claim the same keys. The standard
    // Delete key is more than one key on some desktops: `sequences` takes them all.
    Shortcut {
        sequences: [StandardKey.Delete]
        enabled: root.isCurrentItem
        onActivated: {
            root.revealRequested()
            removeRowAction.trigger()
        }
    }
    Shortcut {
        sequences: ["Shift+Delete"]
        enabled: root.isCurrentItem
        onActivated: {
            root.revealRequested()
            removeFileAction.trigger()
        }
    }

    // The output file's name, so the question says which file goes.
    function outputFileName() {
        var path = root.viewModel && root.viewModel.outputPath ? root.viewModel.outputPath : ""
        return path.substring(path.lastIndexOf("/") + 1)
    }

    function askRemoveFile() {
        var item = root.viewModel
        var name = outputFileName()
        var undo = qsTr("You can't undo this action.")
        Singletones.MessageDialog.ask(
            qsTr("Are you sure that you want to permanently remove this file?"),
            name !== "" ? name + "\n" + undo : undo,
            Gui.MessageDialog.WarningIcon,
            [
                { text: qsTr("Remove"), role: Gui.MessageDialog.AcceptButton,
                  callback: function() { item.deleteItem(true) } },
                { text: qsTr("Cancel"), role: Gui.MessageDialog.RejectButton }
            ])
    }

    // One of the row's buttons pressed. By the pointer: the row becomes the selected one,
    // whose buttons stay drawn, and the keyboard stays on the button, which the list's change
    // of row would take it from. By a key: the row comes into view first, as the arrows may
    // have scrolled it away.
    function pressButton(button, mouse, action) {
        if (mouse) {
            root.selected()
            button.forceActiveFocus(Qt.MouseFocusReason)
        } else {
            root.revealRequested()
        }
        action.trigger()
    }

    function popupContextMenu(x, y) {
        if (contextMenu)
            contextMenu.destroy()
        contextMenu = contextMenuComponent.createObject(root)
        contextMenu.popup(root, x, y)
    }

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressed: root.selected()
        onClicked: {
            if (mouse.button === Qt.RightButton)
                root.popupContextMenu(mouse.x, mouse.y)
        }
        onDoubleClicked: togglePlayerAction.trigger()

        // The row's parts are the mouse area's children: hovering a hover button keeps its
        // ancestors hovered, where a sibling on top would take the hover and hide the buttons.
        Rectangle {
            objectName: "background"
            anchors.fill: parent
            color: Gui.Theme.palette.lightBaseColor
            radius: root.isCurrentItem ? 2 : 0
            border.width: root.isCurrentItem ? 1 : 0
            border.color: Gui.Theme.palette.primaryColor
        }

        Rectangle {
            objectName: "separator"
            x: 68
            width: parent.width - 68 - 12
            height: 1
            anchors.bottom: parent.bottom
            color: Gui.Theme.palette.borderColor
            visible: !root.isLastItem && !root.isCurrentItem
        }

        Quill.MediaItemControl {
            id: control
            objectName: "itemControl"
            x: 16
            width: 40
            height: 40
            anchors.verticalCenter: parent.verticalCenter
            imageSource: root.thumbnailSource
            progress: root.viewModel ? root.viewModel.converterCompleteness : 0
            enabled: root.itemState !== MediaItemViewModel.OpenState
            itemState: root.viewModel ? root.viewModel.controlState : -1
            cancelAction: pauseConversionAction
            downloadAction: resumeConversionAction
            restartAction: resumeConversionAction
            pauseAction: pauseAction
            playAction: playAction
        }

        Column {
            id: texts
            anchors.left: control.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter

            Gui.Label {
                objectName: "title"
                width: parent.width
                text: root.viewModel ? root.viewModel.title : ""
                color: Gui.Theme.palette.textColor
                font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
                lineHeightMode: Text.FixedHeight
                lineHeight: Gui.Theme.textMetrics.h2LineHeight
                elide: Text.ElideRight
            }
            Gui.Label {
                id: status
                objectName: "status"
                // Text that reaches under the fade cannot be read: hovering shows it all.
                readonly property bool cut: implicitWidth > width - fade.width
                width: parent.width
                text: root.viewModel ? root.viewModel.statusText : ""
                color: Gui.Theme.palette.textSecondaryColor
                font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
                lineHeightMode: Text.FixedHeight
                lineHeight: Gui.Theme.textMetrics.h2LineHeight
                elide: Text.ElideRight

                HoverHandler {
                    id: statusHover
                    onHoveredChanged: status.updateTooltip()
                }
                onTextChanged: if (statusHover.hovered) updateTooltip()
                property bool tooltipShown: false
                function updateTooltip() {
                    var tip = typeof windowTooltip !== "undefined" ? windowTooltip : null
                    if (!tip)
                        return
                    if (statusHover.hovered && cut) {
                        tip.showTooltip(text, status, Qt.AlignLeft, Qt.AlignBottom)
                        tooltipShown = true
                    } else if (tooltipShown) {
                        tip.hideTooltip(status)
                        tooltipShown = false
                    }
                }
            }
        }

        // Long texts fade out under the hover buttons.
        Rectangle {
            id: fade
            width: 241
            height: texts.height
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.rightMargin: root.isCurrentItem ? 1 : 0
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: "transparent" }
                GradientStop { position: 0.6; color: Gui.Theme.palette.lightBaseColor }
                GradientStop { position: 1.0; color: Gui.Theme.palette.lightBaseColor }
            }
        }

        // Placed by anchors, which hold whether or not the buttons are drawn: a Row lays out
        // no button shown while it is hidden (Show in Folder at a conversion's end), so the
        // hover that first draws them left that button on the bin's place until the next
        // frame, and a click in between fell on the row, or on the wrong button.
        Item {
            anchors.fill: parent
            // Also for the keyboard: drawn on the selected row while the list has it, and
            // while one of them has it, whatever the pointer does. Only the selected row's are
            // Tab stops: it keeps them in the round even while they are not drawn, or
            // Shift+Tab, which comes to them before it reaches the list, would pass them by. A
            // row merely hovered draws them for the mouse alone: the keyboard's coming would
            // bring the row into view, from under a pointer at rest, which hides them.
            visible: mouseArea.containsMouse || root.isCurrentItem || root.keyboardOnButtons
            opacity: mouseArea.containsMouse || root.keyboardOnButtons
                     || (root.isCurrentItem && root.keyboardInList) ? 1 : 0

            KeyIconButton {
                id: removeButton
                objectName: "removeButton"
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                iconSource: "qrc:/image/bin.png"
                normalColor: Gui.Theme.palette.redColor
                hoveredColor: Gui.Theme.palette.redColor
                pressedColor: Gui.Theme.palette.redColor
                tooltipText: qsTr("Remove")
                activeFocusOnTab: root.isCurrentItem || activeFocus
                onClicked: root.pressButton(removeButton, mouse, removeRowAction)
                onActiveFocusChanged: if (activeFocus) root.revealRequested()
                Keys.onBacktabPressed: root.backtabFromButtons()
            }
            KeyIconButton {
                id: showButton
                objectName: "showButton"
                anchors.right: removeButton.left
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                visible: showAction.enabled
                iconSource: "qrc:/image/folder.png"
                normalColor: Gui.Theme.palette.textColor
                tooltipText: qsTr("Show in folder")
                activeFocusOnTab: root.isCurrentItem || activeFocus
                onClicked: root.pressButton(showButton, mouse, showAction)
                onActiveFocusChanged: if (activeFocus) root.revealRequested()
            }
        }

    }

    // The kit keeps its ring to itself and lends it through the theme.
    Loader {
        anchors.fill: parent
        sourceComponent: themeContext.focusRing
        visible: root.focusShown
        onLoaded: item.itemRadius = 2
    }

    Component {
        id: contextMenuComponent
        Kit.Menu {
            id: menu
            objectName: "itemContextMenu"
            readonly property var actions: root.listActions
            readonly property bool listWideShown: !!actions
                && (actions.pauseItemsAction.enabled || actions.resumeItemsAction.enabled)

            // Destroying a menu from its own signal would pull it from under Qt's feet.
            onClosed: Qt.callLater(menu.destroy)

            function run(action) { Qt.callLater(function() { action.trigger() }) }

            Kit.MenuItem {
                text: qsTr("Resume")
                hidden: !resumeConversionAction.enabled
                onTriggered: menu.run(resumeConversionAction)
            }
            Kit.MenuItem {
                text: qsTr("Pause")
                hidden: !pauseConversionAction.enabled
                onTriggered: menu.run(pauseConversionAction)
            }
            Kit.MenuItem {
                text: Qt.platform.os === "osx" ? qsTr("Show in Finder") : qsTr("Show in Folder")
                hidden: !showAction.enabled
                onTriggered: menu.run(showAction)
            }
            Kit.MenuSeparator {
                visible: resumeConversionAction.enabled || pauseConversionAction.enabled || showAction.enabled
                height: visible ? implicitHeight : 0
            }
            Kit.MenuItem {
                text: qsTr("Pause All")
                hidden: !menu.listWideShown
                enabled: !!menu.actions && menu.actions.pauseItemsAction.enabled
                onTriggered: menu.run(menu.actions.pauseItemsAction)
            }
            Kit.MenuItem {
                text: qsTr("Resume All")
                hidden: !menu.listWideShown
                enabled: !!menu.actions && menu.actions.resumeItemsAction.enabled
                onTriggered: menu.run(menu.actions.resumeItemsAction)
            }
            Kit.MenuSeparator {
                visible: menu.listWideShown
                height: visible ? implicitHeight : 0
            }
            Kit.MenuItem {
                text: qsTr("Add Video") + "..."
                enabled: !!menu.actions && menu.actions.addVideoAction.enabled
                onTriggered: menu.run(menu.actions.addVideoAction)
            }
            Kit.MenuSeparator {}
            Kit.MenuItem {
                text: qsTr("Remove")
                enabled: removeRowAction.enabled
                onTriggered: menu.run(removeRowAction)
            }
            Kit.MenuItem {
                text: qsTr("Remove File")
                enabled: removeFileAction.enabled
                onTriggered: menu.run(removeFileAction)
            }
            Kit.MenuItem {
                text: qsTr("Remove all")
                enabled: !!menu.actions && menu.actions.clearItemsAction.enabled
                onTriggered: menu.run(menu.actions.clearItemsAction)
            }
        }
    }
}
