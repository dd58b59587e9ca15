import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls
import QtQuick.Templates 2.15 as T
import QtQuick.Window 2.15
import QtGraphicalEffects 1.15
import vantel.gui 1.0 as Gui
import "." as Kit

// The house menu: entries are kit menu items; as wide as its widest shown entry, 200 to 400 px.
T.Menu {
    id: root

    // A sub-menu's entry in its parent hides with it.
    property bool hidden: false

    margins: 4
    overlap: -4
    topPadding: 8
    bottomPadding: 8
    delegate: Kit.MenuItem {}

    implicitHeight: Math.max(36, contentItem.implicitHeight + topPadding + bottomPadding)
    implicitWidth: {
        var widest = 0
        for (var i = 0; i < count; ++i) {
            var entry = itemAt(i)
            if (entry && !entry.hidden)
                widest = Math.max(widest, entry.implicitWidth)
        }
        return Math.min(400, Math.max(200, widest))
    }

    onHiddenChanged: {
        if (parent && parent.hidden !== undefined)
            parent.hidden = hidden
    }

    contentItem: ListView {
        implicitHeight: contentHeight
        model: root.contentModel
        clip: true
        interactive: Window.window ? contentHeight > Window.window.height : false
        currentIndex: root.currentIndex
        Controls.ScrollIndicator.vertical: Controls.ScrollIndicator {}
    }

    background: Rectangle {
        implicitHeight: 36
        radius: 2
        color: Gui.Theme.palette.popupBackgroundColor
        // The shadow is built the first time the card shows, and kept: a card not shown yet
        // costs the first frame no effect to build or shader to compile.
        property bool __shown: false
        onVisibleChanged: if (visible) __shown = true
        layer.enabled: (__shown || visible) && GraphicsInfo.api !== GraphicsInfo.Software
        layer.effect: DropShadow {
            objectName: "menuShadow"
            color: Qt.rgba(0, 0, 0, 0.1); verticalOffset: 5; radius: 8; samples: 17
        }
    }
}
