import QtQuick 2.15
import "." as Kit

// Shows a spinner while the field it belongs to is loading.
Item {
    id: root
    // 0 default, 1 loading, 2 error.
    property int contentState: 0

    width: 28
    height: 28

    Kit.Spinner {
        objectName: "spinner"
        anchors.fill: parent
        visible: root.contentState === 1
    }
}
