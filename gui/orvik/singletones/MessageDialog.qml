pragma Singleton
import QtQuick 2.15
import vantel.gui 1.0 as Gui
import vantel.gui.orvik 1.0 as Kit

// The application's one message dialog. The main window makes its root the parent so the
// dialog centres over the window. Views ask with one call, ask(title, text, iconType,
// buttons), which starts from the defaults: property writes on this shared object that no
// opening used would otherwise show up in the next question.
Gui.MessageDialog {
    id: root

    defaultIconType: Gui.MessageDialog.InfoIcon
    popupBackground: Rectangle {
        color: Gui.Theme.palette.popupBackgroundColor
        radius: 2
    }
    closeButtonComponent: Kit.IconButton { iconSource: "qrc:/image/cross.png" }

    iconSourceByType: function(type) {
        switch (type) {
        case Gui.MessageDialog.AppIcon: return "qrc:/image/logo.png"
        case Gui.MessageDialog.InfoIcon: return "qrc:/image/dialog_info_icon.png"
        case Gui.MessageDialog.WarningIcon: return "qrc:/image/dialog_warning_icon.png"
        case Gui.MessageDialog.ErrorIcon: return "qrc:/image/dialog_error_icon.png"
        case Gui.MessageDialog.QuestionIcon: return "qrc:/image/dialog_question_icon.png"
        case Gui.MessageDialog.SuccessIcon: return "qrc:/image/dialog_success_icon.png"
        }
        return ""
    }

    buttonComponentByRole: function(role) {
        switch (role) {
        case Gui.MessageDialog.AcceptButton: return acceptButton
        case Gui.MessageDialog.CriticalButton: return criticalButton
        }
        return rejectButton
    }

    property Component acceptButton: Component { Kit.PrimaryButton { height: 40; activeFocusOnTab: true } }
    property Component rejectButton: Component {
        Kit.SecondaryButton { height: 40; activeFocusOnTab: true; textColor: Gui.Theme.palette.textColor }
    }
    property Component criticalButton: Component { Kit.CriticalButton { height: 40; activeFocusOnTab: true } }

    contentComponent: Item {
        id: content

        property string title: ""
        property string description: ""
        property url iconSource: ""
        property bool dontAskRowVisible: false
        property string dontAskText: ""
        property var buttonsRowModel: null
        readonly property bool __iconShown: iconSource.toString() !== ""

        // Every opening starts with the box unticked.
        function resetContent() {
            dontAsk.checked = false
        }

        implicitWidth: buttonsRow.width + 2 * 24
        height: textColumn.y + Math.max(textColumn.height, __iconShown ? 32 : 0)
                + (buttonsRow.visible ? 24 + buttonsRow.height : 0) + 28

        Image {
            id: icon
            objectName: "dialogIcon"
            x: 24
            y: 16
            width: 32
            height: 32
            source: content.iconSource
            visible: content.__iconShown
        }

        Column {
            id: textColumn
            x: content.__iconShown ? icon.x + icon.width + 16 : 24
            y: 16
            width: content.parent ? content.parent.width - x - 24 : 300

            Text {
                objectName: "dialogTitle"
                topPadding: 4
                width: parent.width - rightPadding
                rightPadding: content.__iconShown ? (root.closeButtonVisible ? root.closeButtonWidth + 10 : 0) : 47
                text: content.title
                color: Gui.Theme.palette.textColor
                font.pixelSize: Gui.Theme.textMetrics.h1PixelSize
                wrapMode: Text.Wrap
                lineHeightMode: Text.FixedHeight
                lineHeight: Gui.Theme.textMetrics.h1LineHeight
            }
            Item { width: 1; height: 12; visible: description.visible }
            Text {
                id: description
                objectName: "dialogText"
                width: parent.width
                rightPadding: content.__iconShown ? 0 : 47
                visible: text !== ""
                text: content.description
                color: Gui.Theme.palette.textSecondaryColor
                font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
                wrapMode: Text.Wrap
                lineHeightMode: Text.FixedHeight
                lineHeight: Gui.Theme.textMetrics.h2LineHeight
            }
            Item { width: 1; height: 8; visible: dontAskRow.visible }
            Row {
                id: dontAskRow
                objectName: "dontAskRow"
                visible: content.dontAskRowVisible
                spacing: 0
                Kit.Checkbox { id: dontAsk; objectName: "dontAskCheckbox" }
                Text {
                    width: implicitWidth + 10
                    leftPadding: 10
                    text: content.dontAskText
                    color: Gui.Theme.palette.textColor
                    opacity: Gui.Theme.palette.disabledOpacity
                    font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
                    MouseArea { anchors.fill: parent; onClicked: dontAsk.checked = !dontAsk.checked }
                }
            }
        }

        Row {
            id: buttonsRow
            objectName: "buttonsRow"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 24
            spacing: 16
            layoutDirection: Qt.platform.os === "osx" ? Qt.RightToLeft : Qt.LeftToRight
            visible: !!content.buttonsRowModel

            Repeater {
                // By count: a model of records would turn each into a map and drop its callback.
                model: content.buttonsRowModel ? content.buttonsRowModel.length : 0
                delegate: Loader {
                    id: buttonLoader
                    objectName: "dialogButton"
                    readonly property var record: content.buttonsRowModel[index]
                    sourceComponent: root.buttonComponentByRole(record.role)
                    width: item ? Math.max(Math.ceil(item.implicitWidth),
                                           content.buttonsRowModel.length >= 3 ? 147 : 213) : 0
                    onLoaded: {
                        item.text = Qt.binding(function() { return buttonLoader.record.text })
                        buttonLoader.takeFocus()
                    }
                    // The buttons are made before the popup opens, and a closed popup's items
                    // cannot take the focus: the accept button asks again once it is open. As
                    // if tabbed to, so its focus shows: Return presses it. A button kept from
                    // the last question may have its focus back already, given by the popup
                    // without that reason, and a focused item ignores being focused again.
                    function takeFocus() {
                        if (item && root.opened && record.role === Gui.MessageDialog.AcceptButton) {
                            item.focus = false
                            item.forceActiveFocus(Qt.TabFocusReason)
                        }
                    }
                    Connections {
                        target: root
                        function onOpenedChanged() { buttonLoader.takeFocus() }
                    }
                    Connections {
                        target: buttonLoader.item
                        function onClicked() {
                            var record = buttonLoader.record
                            if (record.callback) {
                                if (content.dontAskRowVisible)
                                    record.callback(dontAsk.checked)
                                else
                                    record.callback()
                            }
                            root.closeDialog()
                        }
                    }
                }
            }
        }
    }
}
