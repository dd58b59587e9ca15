import QtQuick 2.15
import vantel.notification 1.0

// Stacks the centre's notifications from the bottom up, newest at the bottom, and shows at
// most maxCount of them. Draws nothing itself: the card comes in as `delegate`.
Item {
    id: root

    property alias count: repeater.count
    property var viewModel: UserNotificationCenterViewModel
    property int defaultNotificationWidth: 345
    // 15 minus the 2 pixels of a card's shadow.
    property int defaultNotificationSpacing: 13
    property int maxCount: 2
    property Component delegate: null

    implicitWidth: defaultNotificationWidth
    implicitHeight: column.implicitHeight + 2

    // A Column turned upside down, not a ListView: a ListView handles delegates of varying
    // height badly.
    Column {
        id: column
        anchors {
            left: parent.left
            right: parent.right
            bottom: parent.bottom
            bottomMargin: 2
        }
        spacing: root.defaultNotificationSpacing
        rotation: 180

        add: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 }
        }
        move: Transition {
            PropertyAction { property: "opacity"; value: 1 }
            NumberAnimation { properties: "x,y"; duration: 150 }
        }

        Repeater {
            id: repeater
            model: root.viewModel ? root.viewModel.userNotificationList : null

            delegate: Loader {
                id: loader
                objectName: "notificationDelegate"

                property var viewModel: model.object ? model.object : null

                rotation: 180
                width: root.defaultNotificationWidth
                height: item ? item.implicitHeight : 0
                visible: index >= 0 && index < root.maxCount
                active: visible
                sourceComponent: root.delegate

                onLoaded: item.viewModel = Qt.binding(function() { return loader.viewModel })

                Connections {
                    target: loader.viewModel
                    ignoreUnknownSignals: true
                    function onAboutToClose(reason) { fadeOut.start() }
                }

                SequentialAnimation {
                    id: fadeOut
                    NumberAnimation { target: loader; property: "opacity"; to: 0; duration: 150 }
                    ScriptAction {
                        script: {
                            if (loader.viewModel)
                                loader.viewModel.closeTriggered()
                        }
                    }
                }
            }
        }
    }
}
