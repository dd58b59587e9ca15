import QtQuick 2.15
import QtQuick.Templates 2.15 as T

// A themed combo box: entries as tall as the box, an indicator at the right and the current
// text in an unframed field.
T.ComboBox {
    id: root

    property url indicatorSource: ""
    property int contentState: TextFieldStates.DefaultState
    property real contentHorizontalPadding: 0
    property color delegateHoverColor: Theme.palette.listHoveredColor
    property color delegatePressedColor: Theme.palette.listPressedColor
    property color highlightedTextColor: Theme.palette.textColor
    property color delegateTextColor: Theme.palette.textColor
    property color contentItemTextColor: Theme.palette.textColor

    implicitWidth: 200
    implicitHeight: 40
    font.pixelSize: Theme.textMetrics.pixelSize
    padding: 0
    rightPadding: 10
    hoverEnabled: true

    // The text of an entry: its text role's field when one is set, else the entry itself.
    function entryText(model, modelData) {
        if (!textRole)
            return modelData
        if (Array.isArray(root.model))
            return modelData[textRole]
        return model[textRole]
    }

    delegate: T.ItemDelegate {
        id: entry
        width: root.width
        height: root.height
        highlighted: root.highlightedIndex === index
        hoverEnabled: true
        leftPadding: root.contentHorizontalPadding
        rightPadding: root.contentHorizontalPadding
        contentItem: Text {
            text: root.entryText(model, modelData)
            font: root.font
            color: entry.highlighted ? root.highlightedTextColor : root.delegateTextColor
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            anchors.fill: parent
            anchors.margins: 1
            color: !entry.highlighted ? "transparent"
                 : entry.pressed ? root.delegatePressedColor : root.delegateHoverColor
        }
    }

    indicator: ColoredImage {
        x: root.width - width - root.rightPadding
        anchors.verticalCenter: parent.verticalCenter
        source: root.indicatorSource
        color: root.delegateTextColor
    }

    popup: T.Popup {
        y: root.height
        width: root.width
        implicitHeight: contentItem.implicitHeight
        padding: 0
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: root.popup.visible ? root.delegateModel : null
            currentIndex: root.highlightedIndex
            interactive: false
        }
        background: Rectangle {
            color: Theme.palette.lightBaseColor
            border.width: 1
            border.color: Theme.palette.borderColor
        }
    }

    contentItem: T.TextField {
        objectName: "displayText"
        leftPadding: root.contentHorizontalPadding
        rightPadding: 0
        text: root.editable ? root.editText : metrics.elidedText
        font: root.font
        color: root.contentItemTextColor
        verticalAlignment: TextInput.AlignVCenter
        enabled: root.editable
        readOnly: (!!root.popup && root.popup.visible) || !root.editable
        autoScroll: root.editable
        background: null

        TextMetrics {
            id: metrics
            font: root.font
            text: root.displayText
            elide: Text.ElideRight
            elideWidth: root.availableWidth - root.indicator.width - 10
        }
    }
}
