// The floor of the toolkit: a bare Qt Quick Controls 2 window with a tool bar and a 20-row list.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

ApplicationWindow {
    width: 800
    height: 600
    visible: true
    title: "Reference"

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            ToolButton { text: "Add" }
            ToolButton { text: "Clear" }
            Label { text: "Reference"; Layout.fillWidth: true; elide: Label.ElideRight }
        }
    }

    ListView {
        anchors.fill: parent
        model: 20
        delegate: ItemDelegate {
            width: ListView.view.width
            text: "Row " + index
        }
    }
}
