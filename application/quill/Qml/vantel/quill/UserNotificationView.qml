import QtQuick 2.15
import QtQuick.Controls 2.15
import QtGraphicalEffects 1.15
import vantel.notification 1.0

// The card of one user notification. It copies the notification's texts and buttons when it
// is given one, so it keeps its content while the notification goes away during the fade.
Rectangle {
    id: root
    objectName: "notification"

    property var viewModel: null

    // Palette and text metrics of the card.
    property color backgroundColor: "#ffffff"
    property color textColor: "#202124"
    property color popupTextColor: "#4d4f55"
    property color primaryColor: "#2b6fd6"
    property color buttonHoveredColor: "#4a88e8"
    property color buttonPressedColor: "#1d55ad"
    property int h4PixelSize: 14
    property int h4LineHeight: 20

    property string title: ""
    property string description: ""
    // Plain until a notification says otherwise, so no markup is ever read as rich text
    // before the format is known.
    property bool richText: false
    property int type: -1
    property var firstAction: null
    property var secondAction: null

    readonly property string iconSource: {
        switch (type) {
        case NotificationType.Error: return "qrc:/image/notification-error.png"
        case NotificationType.Web: return "qrc:/image/notification-web.png"
        case NotificationType.Information: return "qrc:/image/notification-info.png"
        case NotificationType.Done: return "qrc:/image/notification-done.png"
        }
        return ""
    }

    color: backgroundColor
    radius: 2
    implicitHeight: content.height + 36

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

    component CardTextButton: AbstractButton {
        id: button
        property var buttonObject: null
        visible: buttonObject !== null
        opacity: 0.8
        implicitWidth: Math.ceil(label.implicitWidth)
        implicitHeight: label.implicitHeight
        contentItem: Text {
            id: label
            text: button.buttonObject ? button.buttonObject.title : ""
            textFormat: Text.PlainText
            color: button.pressed ? root.buttonPressedColor
                                  : button.hovered ? root.buttonHoveredColor : root.primaryColor
            font.underline: true
            font.letterSpacing: 0.8
            font.pixelSize: root.h4PixelSize
            lineHeightMode: Text.FixedHeight
            lineHeight: root.h4LineHeight
        }
        onClicked: {
            if (buttonObject && buttonObject.action)
                buttonObject.action.trigger()
        }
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
                    color: root.textColor
                    visible: GraphicsInfo.api !== GraphicsInfo.Software
                }
            }

            Text {
                objectName: "title"
                width: 230
                text: root.title
                textFormat: root.richText ? Text.AutoText : Text.PlainText
                color: root.textColor
                font.pixelSize: root.h4PixelSize
                font.letterSpacing: 0.5
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }

        Item { width: 1; height: 10 }

        Flickable {
            id: descriptionArea
            objectName: "descriptionArea"
            x: 52
            width: parent.width - 52
            height: Math.min(descriptionText.implicitHeight, 150)
            contentWidth: width
            contentHeight: descriptionText.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { objectName: "descriptionScrollBar" }

            Text {
                id: descriptionText
                objectName: "description"
                width: descriptionArea.width - 44
                text: root.description
                // Web texts come from the network: never let their markup load anything.
                textFormat: root.richText ? Text.RichText : Text.PlainText
                wrapMode: Text.Wrap
                color: root.popupTextColor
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

    AbstractButton {
        id: closeButton
        objectName: "closeButton"
        anchors {
            top: parent.top
            right: parent.right
            margins: 16
        }
        width: 16
        height: 16
        contentItem: Image {
            source: "qrc:/image/cross.png"
            sourceSize: Qt.size(16, 16)
        }
        ToolTip.visible: hovered
        ToolTip.text: qsTr("Close")
        onClicked: {
            if (root.viewModel)
                root.viewModel.close()
        }
    }
}
