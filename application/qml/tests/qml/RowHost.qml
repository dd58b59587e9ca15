import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls
import "qrc:/qml" as App

// One conversion row on the test's item, with list actions the test switches.
Item {
    width: 640
    height: 64

    property alias row: row
    property alias pauseAllEnabled: pauseAll.enabled
    property alias resumeAllEnabled: resumeAll.enabled

    QtObject {
        id: listActions
        property var addVideoAction: Controls.Action { }
        property var clearItemsAction: Controls.Action { }
        property var pauseItemsAction: Controls.Action { id: pauseAll; enabled: false }
        property var resumeItemsAction: Controls.Action { id: resumeAll; enabled: false }
    }

    App.MediaItem {
        id: row
        objectName: "row"
        anchors.fill: parent
        viewModel: item
        isLastItem: false
        isCurrentItem: false
        listActions: listActions
    }
}
