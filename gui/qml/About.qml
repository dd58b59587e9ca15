import QtQuick 2.15
import vantel.gui 1.0 as Gui

// The About view, opened as a modal dialog with a Gui::About record as its data context:
// the logo, the product's name and version and the copyright line. Escape, the platform's
// close keys and the window's close button close it; nothing in it takes the keyboard.
Gui.Window {
    id: root

    readonly property var about: typeof dataContext !== "undefined" ? dataContext : null
    readonly property var window: typeof windowContext !== "undefined" ? windowContext : null
    readonly property string productName: about ? about.name : Qt.application.name

    property string dialogTitle: qsTr("About %1").arg(productName)
    property bool dialogResizable: false
    signal dialogCloseRequested()

    width: copyright.implicitWidth + 120
    height: column.y + column.height + 25
    color: Gui.Theme.palette.mutedBaseColor

    Shortcut {
        sequences: Qt.platform.os === "windows" ? [StandardKey.Close, "Escape", "Ctrl+W"]
                                                : [StandardKey.Close, "Escape"]
        onActivated: root.dialogCloseRequested()
    }

    Column {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        y: 25
        spacing: 8

        Image {
            objectName: "aboutLogo"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 96
            height: 96
            sourceSize: Qt.size(192, 192)
            source: "qrc:/image/application-logo.png"
            fillMode: Image.PreserveAspectFit
        }
        Gui.Label {
            objectName: "aboutName"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.productName
            font.pixelSize: Gui.Theme.textMetrics.h1PixelSize
            font.weight: Font.DemiBold
        }
        Gui.Label {
            objectName: "aboutVersion"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Version %1").arg(root.about ? root.about.version : Qt.application.version)
            color: Gui.Theme.palette.alternateTextColor
            font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
        }
        Gui.Label {
            id: copyright
            objectName: "aboutCopyright"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.about ? qsTr("Copyright © %1 %2. All rights reserved.")
                               .arg(root.about.years).arg(root.about.company) : ""
            color: Gui.Theme.palette.alternateTextColor
            font.pixelSize: Gui.Theme.textMetrics.h2PixelSize
        }
    }
}
