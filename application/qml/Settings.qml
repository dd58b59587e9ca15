import QtQuick 2.15
import QtQuick.Window 2.15
import vantel.gui 1.0 as Gui
import vantel.gui.orvik 1.0 as Kit
import vantel.gui.orvik.singletones 1.0 as Singletones
import vantel.notification 1.0 as Notification

// The Preferences dialog: output folder, format and quality, language, and the switches.
Kit.ModalWindow {
    id: root

    // The ViewModel::Settings it edits.
    property var viewModel: null
    // The window's dialog service (folder dialog, quitting); the main window sets it.
    property var dialog: null
    property int windowHeight: Window.window ? Window.window.height : 0
    // As tall as the window allows, so a small screen keeps the whole dialog in the window.
    readonly property int minimumHeight: windowHeight - 90
    readonly property int maxHeight: implicitHeight

    title: qsTr("Preferences")
    backButtonVisible: false
    implicitWidth: content.implicitWidth
    implicitHeight: Math.max(minimumHeight, Math.min(windowHeight - 90, headerHeight + content.implicitHeight))

    function askRelaunch() {
        var dialog = root.dialog
        Singletones.MessageDialog.ask(
            qsTr("Language will be changed after the application relaunch."),
            qsTr("Please quit and open the application again."),
            Gui.MessageDialog.InfoIcon,
            [
                { text: qsTr("Quit Now"), role: Gui.MessageDialog.AcceptButton,
                  callback: function() { if (dialog) dialog.quitApplication() } },
                { text: qsTr("Close"), role: Gui.MessageDialog.RejectButton }
            ])
    }

    function browse() {
        if (!root.dialog || !root.viewModel)
            return
        var folder = root.dialog.showDirectoryDialog(root.viewModel.path, qsTr("Save To"))
        if (folder !== "") {
            root.viewModel.path = folder
            folderField.text = root.viewModel.path
        }
    }

    Connections {
        target: Gui.Translator
        function onLanguageChanged() { root.askRelaunch() }
    }

    // A refused folder: the field shows the one still in force again, and a line under it
    // says why the text went.
    Connections {
        target: root.viewModel
        ignoreUnknownSignals: true
        function onPathRefused(typed) {
            folderRefusal.typed = typed
            folderField.text = Qt.binding(function() { return root.viewModel ? root.viewModel.path : "" })
        }
        function onPathChanged() { folderRefusal.typed = "" }
    }

    Rectangle {
        x: 24
        width: parent.width - 48
        height: 1
        color: Gui.Theme.palette.borderColor
    }

    Kit.FlickableContent {
        id: content
        objectName: "content"
        width: parent.width
        height: parent.height
        // Two pickers side by side set the width.
        implicitWidth: 2 * 268 + 16 + 48
        implicitHeight: column.implicitHeight

        Column {
            id: column
            x: 24
            width: content.width - 48

            Item { width: 1; height: 30 }
            Kit.TextFieldButton {
                id: folderField
                objectName: "outputFolder"
                width: parent.width
                title: qsTr("Output Folder")
                buttonText: qsTr("Browse")
                readOnly: Qt.platform.os === "osx"
                text: root.viewModel ? root.viewModel.path : ""
                onEditingFinished: {
                    if (root.viewModel)
                        root.viewModel.path = text
                }
                onButtonClicked: root.browse()
            }
            Gui.Label {
                id: folderRefusal
                objectName: "outputFolderRefusal"
                property string typed: ""
                visible: typed !== ""
                width: parent.width
                topPadding: 8
                text: qsTr("\"%1\" is not a full folder path and was not kept. Type one that starts with \"/\" or \"~\".").arg(typed)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                color: Gui.Theme.palette.errorColor
                font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
                lineHeightMode: Text.FixedHeight
                lineHeight: Gui.Theme.textMetrics.h2LineHeight
            }
            Item { width: 1; height: 30 }
            Row {
                spacing: 16
                Kit.TitledComboBox {
                    objectName: "formatBox"
                    width: 268
                    title: qsTr("Audio Format")
                    listModel: root.viewModel ? root.viewModel.formatList : null
                }
                Kit.TitledComboBox {
                    objectName: "qualityBox"
                    width: 268
                    title: qsTr("Audio Quality")
                    listModel: root.viewModel ? root.viewModel.qualityList : null
                }
            }
            Item { width: 1; height: 30 }
            Kit.TitledComboBox {
                objectName: "languageBox"
                width: 268
                title: qsTr("Language")
                listModel: Gui.Translator ? Gui.Translator.languageList : null
            }
            Item { width: 1; height: 24 }
            Rectangle {
                width: parent.width
                height: 1
                color: Gui.Theme.palette.borderColor
            }
            Item { width: 1; height: 26 }
            Column {
                width: parent.width
                spacing: 20
                Kit.TitledSwitch {
                    objectName: "soundSwitch"
                    width: parent.width
                    title: qsTr("Play sound when conversion is completed")
                    checked: Notification.UserNotificationCenterViewModel
                             ? Notification.UserNotificationCenterViewModel.notificationSoundEnabled : false
                    switchItem.onToggled: {
                        if (Notification.UserNotificationCenterViewModel)
                            Notification.UserNotificationCenterViewModel.notificationSoundEnabled = checked
                    }
                }
                Kit.TitledSwitch {
                    objectName: "betaSwitch"
                    width: parent.width
                    title: qsTr("Install Beta versions")
                    checked: root.viewModel ? root.viewModel.betaAccessEnabled : false
                    switchItem.onToggled: {
                        if (root.viewModel)
                            root.viewModel.betaAccessEnabled = checked
                    }
                    descriptionItem: Gui.Label {
                        width: 420
                        wrapMode: Text.Wrap
                        color: Gui.Theme.palette.textSecondaryColor
                        font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
                        lineHeightMode: Text.FixedHeight
                        lineHeight: Gui.Theme.textMetrics.h2LineHeight
                        text: qsTr("Beta versions may be less stable than official ones, though provide access to using new features before their initial release. Please report bugs and other issues, your feedback helps improving the application.")
                    }
                }
                Row {
                    spacing: 8
                    Kit.Checkbox {
                        id: analyticsBox
                        objectName: "analyticsCheckbox"
                        checked: root.viewModel ? root.viewModel.analyticsEnabled : true
                        onCheckedChanged: {
                            if (root.viewModel && root.viewModel.analyticsEnabled !== checked)
                                root.viewModel.analyticsEnabled = checked
                        }
                    }
                    Gui.Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Send anonymous usage statistics")
                        font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
                        MouseArea {
                            anchors.fill: parent
                            onClicked: analyticsBox.checked = !analyticsBox.checked
                        }
                    }
                }
            }
            Item { width: 1; height: 26 }
        }
    }
}
