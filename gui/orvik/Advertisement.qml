import QtQuick 2.15
import QtGraphicalEffects 1.15
import vantel.gui 1.0 as Gui

// The house banner card: a picture with a round close control; hidden until shown, and while
// its picture has not loaded or draws nothing.
Rectangle {
    id: root

    property int textMargins: 12
    property int bannerMargins: 8
    // The room the card may take: the picture is scaled down into it, aspect kept, and never
    // enlarged. The card never gets smaller than its close control with the margins.
    property real maximumWidth: Number.POSITIVE_INFINITY
    property real maximumHeight: Number.POSITIVE_INFINITY
    // True from show until the card is closed.
    property bool shown: false

    readonly property int closeSize: 24
    readonly property real pictureScale: banner.implicitWidth > 0 && banner.implicitHeight > 0
        ? Math.max(0, Math.min(1, (maximumWidth - 2 * bannerMargins) / banner.implicitWidth,
                               (maximumHeight - 2 * bannerMargins) / banner.implicitHeight))
        : 0

    signal advertisementClosed()
    signal advertisementClicked()

    visible: shown && banner.status === Image.Ready && banner.width >= 1 && banner.height >= 1
    radius: 2
    clip: true
    color: Gui.Theme.palette.popupBackgroundColor
    implicitWidth: Math.max(banner.width, closeSize) + 2 * bannerMargins
    implicitHeight: Math.max(banner.height, closeSize) + 2 * bannerMargins
    // The shadow is built the first time the card shows, and kept: a banner not shown yet
    // costs the first frame no effect to build.
    property bool __shown: false
    // Each showing comes with the feed's answer, not with the user's input.
    onVisibleChanged: {
        if (!visible) {
            // Its going moves the cards that stood on it.
            Gui.Arrival.movesOthers()
            return
        }
        __shown = true
        Gui.Arrival.hold()
    }
    readonly property bool __held: Gui.Arrival.held
    layer.enabled: (__shown || visible) && GraphicsInfo.api !== GraphicsInfo.Software
    layer.effect: DropShadow {
        objectName: "bannerShadow"
        color: Qt.rgba(0, 0, 0, 0.1); radius: 5; samples: 11
    }

    // The address and the text are not shown by this card.
    function show(url, text, bannerId) {
        banner.source = bannerId
        shown = true
    }

    // The keyboard on the close control goes on to the next stop of the round, as the card
    // hides.
    function close() {
        var next = closeControl.activeFocus ? closeControl.nextItemInFocusChain(true) : null
        shown = false
        if (next && next !== closeControl)
            next.forceActiveFocus(Qt.TabFocusReason)
        advertisementClosed()
    }

    // The card takes the pointer wherever it draws, as the cards do: hover and presses
    // never reach the rows under it. The wheel goes on to what lies beneath.
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
    }

    Image {
        id: banner
        objectName: "banner"
        x: Math.round((root.width - width) / 2)
        y: Math.round((root.height - height) / 2)
        width: Math.floor(implicitWidth * root.pictureScale)
        height: Math.floor(implicitHeight * root.pictureScale)
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
        // Banners come and go: the card holds the one it shows, no cache the others.
        cache: false
        MouseArea {
            anchors.fill: parent
            cursorShape: root.__held ? Qt.ArrowCursor : Qt.PointingHandCursor
            enabled: !root.__held
            onClicked: root.advertisementClicked()
        }
    }

    Rectangle {
        id: closeControl
        objectName: "advertisementClose"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: Math.max(0, Math.min(16, (root.width - width) / 2,
                                              (root.height - height) / 2))
        width: root.closeSize
        height: root.closeSize
        radius: root.closeSize / 2
        color: Gui.Theme.palette.alpha(Gui.Theme.palette.textColor, 0.4)
        opacity: root.__held ? Gui.Theme.palette.disabledOpacity : 1
        // Also for the keyboard, as the cards' close.
        activeFocusOnTab: true
        Keys.onSpacePressed: root.close()
        Keys.onReturnPressed: root.close()
        Keys.onEnterPressed: root.close()
        Gui.ColoredImage {
            anchors.centerIn: parent
            source: "qrc:/image/cross.png"
            color: Gui.Theme.palette.lightBaseColor
        }
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            enabled: !root.__held
            onClicked: root.close()
        }
        FocusRing {
            visible: closeControl.activeFocus
            itemRadius: closeControl.radius
            // A light edge keeps the ring apart from a picture of its own colour.
            Rectangle {
                anchors.fill: parent
                anchors.margins: -1
                radius: parent.radius + 1
                color: "transparent"
                border.width: 1
                border.color: Gui.Theme.palette.lightBaseColor
            }
        }
    }
}
