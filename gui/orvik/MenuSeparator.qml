import QtQuick 2.15
import QtQuick.Templates 2.15 as T
import vantel.gui 1.0 as Gui

T.MenuSeparator {
    id: root
    leftPadding: 4
    rightPadding: 4
    width: ListView.view ? ListView.view.width : implicitWidth
    height: visible ? implicitHeight : 0
    implicitWidth: 200
    implicitHeight: 1 + topPadding + bottomPadding
    contentItem: Rectangle {
        implicitWidth: 200
        implicitHeight: 1
        color: Gui.Theme.palette.delimiterColor
    }
}
