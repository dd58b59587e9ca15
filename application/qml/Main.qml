import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls
import vantel.gui 1.0 as Gui
import vantel.gui.orvik 1.0 as Kit
import vantel.gui.orvik.singletones 1.0 as Singletones
import vantel.mvvm 1.0 as Mvvm
import vantel.notification 1.0 as Notification
import vantel.quill 1.0 as Quill

// The main window: menu bar, tool bar, list of conversions, empty-list placeholder, drop
// zone, banner, notification cards and the close question.
Gui.ApplicationWindow {
    id: root

    readonly property var viewModel: typeof dataContext !== "undefined" ? dataContext : null
    readonly property var window: typeof windowContext !== "undefined" ? windowContext : null
    readonly property alias windowTooltip: tooltip
    readonly property alias mediaList: mediaList
    readonly property alias banner: banner
    readonly property alias notificationCenter: notificationCenter
    readonly property alias modalHost: modalHost
    readonly property var adReceiver: viewModel && viewModel.adReceiver ? viewModel.adReceiver : null

    property string dialogTitle: "Quill Sonvex"
    property bool dialogMinimizeButton: true
    property bool dialogMaximizeButton: true
    property int dialogMinWidth: 700
    // Low enough for a 1024x600 screen with its panel and the title bar.
    property int dialogMinHeight: 480
    // Set once the user confirmed quitting amid conversions; kept for the window's life.
    property bool quitConfirmedByUser: false
    property Mvvm.Dialog dialog: Mvvm.Dialog {}

    signal dialogCloseRequested()

    width: 550
    height: 750

    function dialogCanClose() {
        if (viewModel && viewModel.convertCount > 0 && !quitConfirmedByUser) {
            askQuit()
            return false
        }
        return true
    }

    function askQuit() {
        Singletones.MessageDialog.ask(
            qsTr("Are you sure that you want to quit?"),
            qsTr("Some conversions are not finished yet."),
            Gui.MessageDialog.InfoIcon,
            [
                { text: qsTr("Quit"), role: Gui.MessageDialog.AcceptButton,
                  callback: function() {
                      root.quitConfirmedByUser = true
                      root.dialog.quitApplication()
                  } },
                { text: qsTr("Cancel"), role: Gui.MessageDialog.RejectButton }
            ])
    }

    function showAdvertisement(url, text, bannerId) {
        banner.show(url, text, bannerId !== "" ? "image://bannerProvider/" + bannerId : "")
    }

    function showPreferences() {
        modalHost.showDialog(preferencesComponent)
    }

    // The host's enter transition fixes its popup's y while the view is still empty (height
    // 0), which leaves a tall view hanging below the window; centre it again once open.
    Connections {
        target: modalHost
        function onOpenedChanged() {
            if (!modalHost.opened)
                return
            for (var i = 0; i < modalHost.data.length; ++i) {
                var popup = modalHost.data[i]
                if (popup.objectName === "modalPopup")
                    popup.y = Qt.binding(function() { return Math.round((modalHost.height - popup.height) / 2) })
            }
        }
    }

    function showAbout() {
        root.dialog.showDialog("qrc:/gui/qml/vantel/gui/About.qml", viewModel.about,
                               Mvvm.Dialog.ApplicationModalDialog, root.window)
    }

    // Each dropped URL goes to the view model as it came: addItem turns a "file:" URL into a
    // path once, so names holding "#", "?" or "%20" stay as they are.
    function addDroppedUrls(urls) {
        for (var i = 0; i < urls.length; ++i)
            viewModel.addItem(urls[i].toString(), i === urls.length - 1)
    }

    Component.onCompleted: Singletones.MessageDialog.parent = root

    Connections {
        target: root.adReceiver
        function onAdvertisementReceived(url, text, bannerId) { root.showAdvertisement(url, text, bannerId) }
    }
    Connections {
        target: root.viewModel
        ignoreUnknownSignals: true
        function onAlertTriggered() {
            if (root.window)
                root.window.alert(5000)
        }
    }

    Shortcut {
        sequence: StandardKey.Open
        enabled: mediaList.addVideoAction.enabled
        onActivated: Qt.callLater(mediaList.addVideoAction.trigger)
    }
    Shortcut {
        sequence: StandardKey.Quit
        onActivated: Qt.callLater(root.dialogCloseRequested)
    }
    Shortcut {
        sequence: StandardKey.Preferences
        onActivated: Qt.callLater(root.showPreferences)
    }
    Shortcut {
        sequence: StandardKey.HelpContents
        onActivated: Qt.callLater(function() { root.viewModel.showHelpCenter() })
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: root.forceActiveFocus()
    }

    menuBar: Controls.MenuBar {
        objectName: "menuBar"

        Kit.Menu {
            objectName: "fileMenu"
            title: qsTr("File")
            MenuEntry {
                objectName: "addVideoEntry"
                shortcut: StandardKey.Open
                text: qsTr("Add Video") + "..."
                enabled: mediaList.addVideoAction.enabled
                onTriggered: Qt.callLater(mediaList.addVideoAction.trigger)
            }
            Kit.MenuSeparator { visible: Qt.platform.os !== "osx" }
            MenuEntry {
                objectName: "quitEntry"
                shortcut: StandardKey.Quit
                text: Qt.platform.os === "osx" ? "Quit" : qsTr("Quit")
                onTriggered: Qt.callLater(root.dialogCloseRequested)
            }
        }
        Kit.Menu {
            objectName: "editMenu"
            title: qsTr("Edit")
            Kit.MenuItem {
                objectName: "pauseAllEntry"
                text: qsTr("Pause All")
                enabled: mediaList.pauseItemsAction.enabled
                onTriggered: Qt.callLater(mediaList.pauseItemsAction.trigger)
            }
            Kit.MenuItem {
                objectName: "resumeAllEntry"
                text: qsTr("Resume All")
                enabled: mediaList.resumeItemsAction.enabled
                onTriggered: Qt.callLater(mediaList.resumeItemsAction.trigger)
            }
            Kit.MenuSeparator {}
            Kit.MenuItem {
                objectName: "removeAllEntry"
                text: qsTr("Remove All")
                enabled: mediaList.clearItemsAction.enabled
                onTriggered: Qt.callLater(mediaList.clearItemsAction.trigger)
            }
        }
        Kit.Menu {
            objectName: "toolsMenu"
            title: qsTr("Tools")
            Kit.MenuItem {
                text: qsTr("Check For Updates") + "..."
                enabled: !!root.viewModel && !!root.viewModel.checkUpdatesAvailable
                onTriggered: Qt.callLater(function() { root.viewModel.checkUpdates() })
            }
            MenuEntry {
                objectName: "preferencesEntry"
                shortcut: StandardKey.Preferences
                text: qsTr("Preferences") + "..."
                onTriggered: Qt.callLater(root.showPreferences)
            }
        }
        Kit.Menu {
            objectName: "helpMenu"
            title: qsTr("Help")
            MenuEntry {
                objectName: "helpCenterEntry"
                shortcut: StandardKey.HelpContents
                text: qsTr("Help Center")
                onTriggered: Qt.callLater(function() { root.viewModel.showHelpCenter() })
            }
            Kit.MenuItem {
                text: qsTr("Video Tutorials")
                onTriggered: Qt.callLater(function() { root.viewModel.showVideoTutorial() })
            }
            Kit.MenuSeparator {}
            Kit.MenuItem {
                text: qsTr("Feedback")
                onTriggered: Qt.callLater(function() { root.viewModel.showFeedback() })
            }
            Kit.MenuItem {
                text: qsTr("Support")
                onTriggered: Qt.callLater(function() { root.viewModel.showSupport() })
            }
            Kit.MenuSeparator {}
            Kit.MenuItem {
                text: "Facebook"
                onTriggered: Qt.callLater(function() { root.viewModel.showFacebook() })
            }
            Kit.MenuItem {
                text: "Twitter"
                onTriggered: Qt.callLater(function() { root.viewModel.showTwitter() })
            }
            Kit.MenuItem {
                text: "Reddit"
                onTriggered: Qt.callLater(function() { root.viewModel.showReddit() })
            }
            Kit.MenuItem {
                text: "Youtube"
                onTriggered: Qt.callLater(function() { root.viewModel.showYoutube() })
            }
            Kit.MenuItem {
                text: "Instagram"
                onTriggered: Qt.callLater(function() { root.viewModel.showInstagram() })
            }
            Kit.MenuSeparator { visible: Qt.platform.os !== "osx" }
            Kit.MenuItem {
                objectName: "aboutEntry"
                text: Qt.platform.os === "osx" ? "About %1".arg(Qt.application.name) : qsTr("About")
                onTriggered: Qt.callLater(root.showAbout)
            }
        }
    }

    toolBar: ToolBar {
        objectName: "toolBar"
        viewModel: root.viewModel
        onAddVideoRequested: mediaList.addVideoAction.trigger()
        onPreferencesRequested: root.showPreferences()
    }

    MediaList {
        id: mediaList
        objectName: "mediaList"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        // The list ends at the banner's top: the margins round the banner would show rows cut.
        anchors.bottom: banner.visible ? banner.top : parent.bottom
        viewModel: root.viewModel
        dialog: root.dialog
        // The cards draw over the lower rows: the rows' room ends at their top.
        coveredHeight: Math.max(0, height - notificationCenter.cardsTop)
    }

    Column {
        id: placeholder
        objectName: "emptyListPlaceholder"
        // Centred in the room the banner and the cards leave it: above the banner, and left
        // of the cards where they would reach it.
        readonly property real roomBottom: banner.visible ? banner.y - 6 : parent.height
        readonly property bool besideCards: notificationCenter.cardsTop < y + height
                                            && notificationCenter.x < (parent.width + width) / 2
        x: Math.round(((besideCards ? notificationCenter.x : parent.width) - width) / 2)
        y: Math.max(0, Math.min(Math.round((parent.height - height) / 2), roomBottom - height))
        // A saved list still being read is not an empty one.
        visible: mediaList.itemsCount === 0 && !(root.viewModel && root.viewModel.restoring)
        readonly property bool hasItems: !!root.viewModel && root.viewModel.itemsCount > 0

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/image/details-content-placeholder.png"
        }
        Item { width: 1; height: 20 }
        Gui.Label {
            objectName: "placeholderText"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(320, implicitWidth)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            color: Gui.Theme.palette.textSecondaryColor
            font.pixelSize: Gui.Theme.textMetrics.h3PixelSize
            lineHeightMode: Text.FixedHeight
            lineHeight: Gui.Theme.textMetrics.h2LineHeight
            text: placeholder.hasItems
                  ? qsTr("No items match the search query")
                  : qsTr("Click \"Add Video\" or drop video files here and the conversion will start instantly.")
        }
        Item { width: 1; height: 40; visible: !placeholder.hasItems }
        Kit.PrimaryButton {
            objectName: "placeholderAddButton"
            // As the tool bar's Add Video: a click leaves the keyboard where it was.
            focusPolicy: Qt.TabFocus
            anchors.horizontalCenter: parent.horizontalCenter
            visible: !placeholder.hasItems
            width: Math.max(144, implicitWidth)
            height: 40
            leftPadding: 0
            rightPadding: 0
            iconSource: "qrc:/image/plus.png"
            text: qsTr("Add Video")
            onClicked: mediaList.addVideoAction.trigger()
        }
    }

    DropArea {
        id: dropZone
        objectName: "dropZone"
        anchors.fill: parent
        onEntered: {
            if (drag.hasUrls && !drag.accepted)
                drag.accept(Qt.CopyAction)
        }
        onDropped: {
            root.addDroppedUrls(drop.urls)
            drop.accept()
        }
    }

    Kit.Advertisement {
        id: banner
        objectName: "banner"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        // Room for the card in the content: 16 px from each side, and a third of the height so
        // the list stays in use; the list and the cards stay where the picture does not draw.
        maximumWidth: parent.width - 2 * 16
        maximumHeight: Math.floor(parent.height / 3)
        z: 4
        onAdvertisementClosed: {
            if (root.adReceiver)
                root.adReceiver.advertisementEnabled = false
        }
        onAdvertisementClicked: {
            if (root.adReceiver)
                root.adReceiver.showAdvertisement()
        }
    }

    Notification.UserNotificationCenter {
        id: notificationCenter
        objectName: "notificationCenter"
        // The banner lies under the cards when the room right of it is narrower than a card.
        readonly property bool bannerBelow: banner.visible
            && root.width - (banner.x + banner.width) < width + 16 + 16
        // Where the shown cards begin; the bottom of the window's content when none shows.
        readonly property real cardsTop: cardsHeight > 0 ? y + height - cardsHeight : parent.height
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.top: parent.top
        anchors.bottom: bannerBelow ? banner.top : parent.bottom
        anchors.bottomMargin: bannerBelow ? 6 : 14
        width: 348
        defaultNotificationWidth: 348
        // A row of the list stays in use above the cards.
        reservedTop: mediaList.leastRoom
        z: 5
        delegate: Quill.UserNotificationView {}
    }

    // Over the whole window, menu and tool bar included.
    Gui.ModalDialog {
        id: modalHost
        objectName: "modalHost"
        parent: root
    }

    Component {
        id: preferencesComponent
        Settings {
            objectName: "preferences"
            viewModel: root.viewModel ? root.viewModel.settingsViewModel : null
            dialog: root.dialog
            windowHeight: root.height
        }
    }

    Kit.Tooltip {
        id: tooltip
        parent: root
        z: 1000
    }
}
