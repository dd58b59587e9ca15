import QtQuick 2.15
import QtQuick.Controls 2.15
import QtGraphicalEffects 1.15
import vantel.gui 1.1 as Gui
import vantel.gui.orvik 1.0 as Kit
import vantel.notification 1.0

// The card of one user notification. It copies the notification's texts and buttons when it
// is given one, so it keeps its content while the notification goes away during the fade.
Rectangle {
    id: root
    objectName: "notification"

    property var viewModel: null

    readonly property var __palette: Gui.Theme.palette
    readonly property int h4PixelSize: Gui.Theme.textMetrics.h4PixelSize
    readonly property int h4LineHeight: Gui.Theme.textMetrics.h4LineHeight

    property string title: ""
    property string description: ""
    // Plain until a notification says otherwise, so no markup is ever read as rich text
    // before the format is known.
    property bool richText: false
    property int type: -1
    property var firstAction: null
    property var secondAction: null
    // The height the card may take; the container gives it the room it has. Short of room,
    // the description's area shrinks and scrolls, and the card clips what is left over.
    property real maximumHeight: Infinity
    // Through the first moment of a card that came by itself: its buttons take nothing.
    readonly property bool __held: root.Gui.Arrival.held

    readonly property string iconSource: {
        switch (type) {
        case NotificationType.Error: return "qrc:/image/notification-error.png"
        case NotificationType.Web: return "qrc:/image/notification-web.png"
        case NotificationType.Information: return "qrc:/image/notification-info.png"
        case NotificationType.Done: return "qrc:/image/notification-done.png"
        }
        return ""
    }

    color: __palette.popupBackgroundColor
    radius: 2
    implicitHeight: Math.min(content.height + 36, maximumHeight)
    clip: true

    // Shader effects need a GPU; the software renderer draws the card without its shadow.
    layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
    layer.effect: DropShadow {
        color: Qt.rgba(0, 0, 0, 0.1)
        horizontalOffset: 0
        verticalOffset: 4
        radius: 7
        samples: 19
    }

    onViewModelChanged: {
        if (!viewModel)
            return
        richText = viewModel.richText
        title = viewModel.title
        description = viewModel.description
        type = viewModel.type
        firstAction = viewModel.firstAction
        secondAction = viewModel.secondAction
    }

    // Nothing reaches the window below the card.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        preventStealing: true
        onWheel: wheel.accepted = true
    }

    component CardTextButton: Gui.TextButton {
        id: button
        property var buttonObject: null
        visible: buttonObject !== null
        text: buttonObject ? buttonObject.title : ""
        color: root.__palette.primaryColor
        hoveredColor: root.__palette.buttonHoveredColor
        pressedColor: root.__palette.buttonPressedColor
        uppercase: false
        font.underline: true
        font.letterSpacing: 0.8
        font.pixelSize: root.h4PixelSize
        lineHeightMode: Text.FixedHeight
        lineHeight: root.h4LineHeight
        opacity: 0.8
        enabled: !root.__held
        maximumTextWidth: root.firstAction && root.secondAction ? (buttonRow.width - 16) / 2
                                                                : buttonRow.width
        width: Math.ceil(implicitWidth)
        onClicked: activate()
        // Space presses it as any button; Return and Enter as the links of a page.
        Keys.onReturnPressed: activate()
        Keys.onEnterPressed: activate()
        function activate() {
            if (buttonObject && buttonObject.action)
                buttonObject.action.trigger()
        }

        // The kit's ring, lent through the theme.
        Loader {
            anchors.fill: parent
            sourceComponent: themeContext.focusRing
            visible: button.visualFocus
        }
    }

    function closeCard() {
        if (root.viewModel)
            root.viewModel.close()
    }

    Column {
        id: content
        anchors {
            top: parent.top
            topMargin: 16
            left: parent.left
            right: parent.right
        }

        Row {
            id: titleRow
            x: 16
            width: parent.width - 16 - 40
            spacing: 16

            Item {
                width: 20
                height: 20
                Image {
                    id: icon
                    objectName: "icon"
                    anchors.fill: parent
                    sourceSize: Qt.size(20, 20)
                    source: root.iconSource
                }
                ColorOverlay {
                    anchors.fill: icon
                    source: icon
                    color: root.__palette.textColor
                    visible: GraphicsInfo.api !== GraphicsInfo.Software
                }
            }

            Text {
                objectName: "title"
                width: 230
                text: root.title
                textFormat: root.richText ? Text.AutoText : Text.PlainText
                color: root.__palette.textColor
                font.pixelSize: root.h4PixelSize
                font.letterSpacing: 0.5
                // Wrap breaks a long word anywhere; a cluster Qt keeps whole (a run of emoji
                // modifiers) is cut at the title's edge: nothing runs under the close button.
                wrapMode: Text.Wrap
                maximumLineCount: 2
                clip: true
                elide: Text.ElideRight
            }
        }

        Item { width: 1; height: 10 }

        Flickable {
            id: descriptionArea
            objectName: "descriptionArea"
            x: 52
            width: parent.width - 52
            height: Math.max(0, Math.min(descriptionText.implicitHeight, 150,
                                         root.maximumHeight - 36 - titleRow.height - 10
                                         - (buttonRow.visible ? 16 + buttonRow.height : 0)))
            contentWidth: width
            contentHeight: descriptionText.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: Kit.ScrollBar { objectName: "descriptionScrollBar" }

            Text {
                id: descriptionText
                objectName: "description"
                width: descriptionArea.width - 44
                text: root.description
                // Web texts come from the network: never let their markup load anything.
                textFormat: root.richText ? Text.RichText : Text.PlainText
                wrapMode: Text.Wrap
                color: root.__palette.popupTextColor
                font.pixelSize: root.h4PixelSize
                lineHeightMode: Text.FixedHeight
                lineHeight: root.h4LineHeight
            }
        }

        Item {
            width: 1
            height: 16
            visible: buttonRow.visible
        }

        Row {
            id: buttonRow
            objectName: "buttonRow"
            x: 52
            width: parent.width - 52 - 44
            visible: root.firstAction !== null || root.secondAction !== null

            CardTextButton {
                id: firstButton
                objectName: "firstButton"
                buttonObject: root.firstAction
            }
            Item {
                height: 1
                width: Math.max(16, buttonRow.width - (firstButton.visible ? firstButton.width : 0)
                                    - (secondButton.visible ? secondButton.width : 0))
            }
            CardTextButton {
                id: secondButton
                objectName: "secondButton"
                buttonObject: root.secondAction
            }
        }
    }

    Kit.IconButton {
        id: closeButton
        objectName: "closeButton"
        anchors {
            top: parent.top
            right: parent.right
            margins: 16
        }
        iconSource: "qrc:/image/cross.png"
        enabled: !root.__held
        opacity: enabled ? 1 : root.__palette.disabledOpacity
        tooltipText: qsTr("Close")
        tooltipAlign: Qt.AlignRight
        onClicked: root.closeCard()
        // Also for the keyboard: a card without buttons has no other way to go.
        activeFocusOnTab: true
        Keys.onSpacePressed: root.closeCard()
        Keys.onReturnPressed: root.closeCard()
        Keys.onEnterPressed: root.closeCard()

        Loader {
            anchors.fill: parent
            sourceComponent: themeContext.focusRing
            visible: closeButton.activeFocus
            onLoaded: item.itemRadius = Qt.binding(function() { return closeButton.radius })
        }
    }
}
