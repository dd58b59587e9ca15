import QtQuick 2.15
import QtQuick.Layouts 1.15
import QtGraphicalEffects 1.15
import vantel.gui 1.0 as Gui
import vantel.gui.orvik 1.0 as Kit
import vantel.quill 1.0 as Quill

// The bar along the top: Add Video, player controls, item counter, search box, Preferences
// and the playback time line.
FocusScope {
    id: root

    property var viewModel: null
    readonly property bool hasItems: !!viewModel && viewModel.itemsCount > 0
    readonly property bool narrow: width < 800
    // Whether the search box is open; closed at start.
    property bool searchOpen: false
    readonly property alias searchBox: searchBox

    signal addVideoRequested()
    signal preferencesRequested()

    implicitHeight: 64

    function counterText() {
        if (!viewModel)
            return ""
        var text = qsTr("%n item(s)", "", viewModel.itemsCount)
        if (viewModel.convertCount > 0)
            text += " \u2219 " + qsTr("%n converting(s)", "", viewModel.convertCount)
        return text
    }

    function openSearch() {
        searchOpen = true
        searchBox.forceActiveFocus()
    }

    // Keeps the text: the phrase stays applied while the box is hidden.
    function closeSearch() {
        searchOpen = false
        root.forceActiveFocus()
    }

    // A hidden box keeps no focus, not even inside the bar: the Delete keys would go to its
    // field unseen, and focusing the bar again would hand it the keys. The bar itself takes
    // them, and typing there opens the box.
    onSearchOpenChanged: {
        if (searchOpen)
            return
        var had = searchScope.activeFocus
        searchScope.focus = false
        if (had)
            root.forceActiveFocus()
    }

    function toggleSearch() {
        if (searchOpen)
            closeSearch()
        else
            openSearch()
    }

    Shortcut {
        sequence: StandardKey.Find
        enabled: root.hasItems
        onActivated: root.toggleSearch()
    }
    Shortcut {
        sequence: StandardKey.Cancel
        enabled: root.searchOpen && root.visible
        onActivated: root.closeSearch()
    }
    // Typing while the bar has the focus searches: the box opens with what was typed.
    Keys.onPressed: {
        if (!hasItems || event.text === "" || event.text.charCodeAt(0) < 32
                || (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)))
            return
        openSearch()
        searchBox.insert(searchBox.cursorPosition, event.text)
        event.accepted = true
    }

    Rectangle {
        anchors.fill: parent
        color: Gui.Theme.palette.baseColor
        radius: 2
        visible: root.hasItems
        // The shadow is built the first time the bar's backing shows (the list has items), and
        // kept: an empty list's first frame builds no effect and compiles no shader for it.
        property bool __shown: false
        onVisibleChanged: if (visible) __shown = true
        layer.enabled: (__shown || visible) && GraphicsInfo.api !== GraphicsInfo.Software
        layer.effect: DropShadow {
            color: Qt.rgba(0, 0, 0, 0.1)
            verticalOffset: 4
            samples: 13
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 20
        spacing: 0

        Kit.PrimaryButton {
            id: addButton
            objectName: "addVideoButton"
            // A Tab stop that a click leaves the keyboard alone: the file dialog it opens would
            // hand the keyboard back to it without a ring, for Return to open the dialog again.
            focusPolicy: Qt.TabFocus
            Layout.preferredHeight: 40
            Layout.alignment: Qt.AlignVCenter
            iconSource: "qrc:/image/plus.png"
            text: root.narrow ? "" : qsTr("Add Video")
            tooltipText: root.narrow ? qsTr("Add Video") : ""
            tooltipAlign: Qt.AlignLeft
            onClicked: root.addVideoRequested()
        }
        Quill.MediaPlayerControls {
            objectName: "playerControls"
            Layout.leftMargin: 20
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            visible: !root.searchOpen
            playerViewModel: root.viewModel ? root.viewModel.playerViewModel : null
        }
        Gui.Label {
            objectName: "counter"
            Layout.leftMargin: 20
            Layout.alignment: Qt.AlignVCenter
            visible: root.hasItems && !root.searchOpen
            text: root.counterText()
            color: Gui.Theme.palette.textSecondaryColor
            font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
            lineHeightMode: Text.FixedHeight
            lineHeight: Gui.Theme.textMetrics.h2LineHeight
        }
        FocusScope {
            id: searchScope
            Layout.leftMargin: 14
            Layout.fillWidth: true
            Layout.preferredHeight: 40
            Layout.alignment: Qt.AlignVCenter
            visible: root.searchOpen

            onActiveFocusChanged: {
                if (activeFocus)
                    root.searchOpen = true
                else if (searchBox.text === "")
                    root.searchOpen = false
            }

            Kit.SearchBox {
                id: searchBox
                objectName: "searchBox"
                anchors.fill: parent
                focus: true
                iconVisible: false
                backgroundColor: Gui.Theme.palette.lightBaseColor
                placeholderText: qsTr("Search among your conversions")
                leftPadding: 10 + searchIcon.width + 4
                onTextChanged: {
                    if (root.viewModel)
                        root.viewModel.mediaItems.filterPhrase = text
                }
                onCleared: root.closeSearch()

                Gui.ColoredImage {
                    id: searchIcon
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    source: "qrc:/image/list-search.png"
                    color: Gui.Theme.palette.textColor
                }
            }
        }
        KeyIconButton {
            objectName: "showFilterButton"
            Layout.leftMargin: 16
            Layout.alignment: Qt.AlignVCenter
            visible: root.hasItems && !root.searchOpen
            iconSource: "qrc:/image/list-search.png"
            normalColor: Gui.Theme.palette.textColor
            tooltipText: qsTr("Show filter box")
            tooltipAlign: Qt.AlignRight
            onClicked: root.openSearch()
        }
        KeyIconButton {
            objectName: "preferencesButton"
            Layout.leftMargin: 16
            Layout.alignment: Qt.AlignVCenter
            iconSource: "qrc:/image/settings.png"
            normalColor: Gui.Theme.palette.textColor
            tooltipText: qsTr("Preferences")
            tooltipAlign: Qt.AlignRight
            onClicked: root.preferencesRequested()
        }
    }

    Quill.MediaPlayerTimeLine {
        objectName: "timeLine"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        playerViewModel: root.viewModel ? root.viewModel.playerViewModel : null
    }
}
