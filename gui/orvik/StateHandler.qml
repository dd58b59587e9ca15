import QtQuick 2.15
import "." as Kit

// Shows a spinner while the field it belongs to is loading.
Item {
    id: root

    enum ContentStates {
        DefaultState,
        LoadingState
    }

    property int contentState: StateHandler.DefaultState

    width: 28
    height: 28

    Kit.Spinner {
        objectName: "spinner"
        anchors.fill: parent
        visible: root.contentState === StateHandler.LoadingState
    }
}
