import QtQuick 2.15
import QtQuick.Controls 2.15

// The shell's stand-in main window: the product's name and the view model's item count.
Rectangle {
    id: root

    property string dialogTitle: qsTr("Quill Sonvex")
    property int dialogMinWidth: 640
    property int dialogMinHeight: 400

    width: 800
    height: 560
    color: "#f4f5f7"

    Label {
        anchors.centerIn: parent
        text: qsTr("Quill Sonvex") + "\n" + qsTr("%1 item(s)").arg(dataContext ? dataContext.itemsCount : 0)
        horizontalAlignment: Text.AlignHCenter
    }
}
