import QtQuick 2.15
import QtQuick.Window 2.15 as QW

// The root of a main window: an optional menu bar at the top, a tool-bar strip below it, the
// content, and a status-bar strip at the bottom. The strips are as tall as their bars.
// The menu bar may be a Qt Quick Controls 1 menu bar or any item; its entries get their
// native shortcuts.
Window {
    id: root

    // Asks for the menu bar in the platform's own, which only macOS has; elsewhere, and in
    // this Linux build, the menu bar is drawn in the window.
    property bool enablePlatformMenuBar: false
    property QtObject menuBar: null
    property Item toolBar: null
    property Item statusBar: null
    default property alias content: contentArea.data
    readonly property alias contentItem: contentArea

    // What is drawn of the menu bar: a Controls 1 menu bar's content item, else the bar itself.
    property Item __menuBarItem: null

    // Binds every menu entry's shortcut to its native one, through menus and their items.
    function bindNativeShortcuts(entry) {
        if (!entry)
            return
        if (entry.nativeShortcut !== undefined && entry.shortcut !== undefined)
            entry.shortcut = Qt.binding(function() { return entry.nativeShortcut })
        var lists = [entry.menus, entry.items]
        for (var l = 0; l < lists.length; ++l) {
            var list = lists[l]
            if (!list)
                continue
            for (var i = 0; i < list.length; ++i)
                bindNativeShortcuts(list[i])
        }
    }

    function __placeBar(bar, strip) {
        if (!bar)
            return
        bar.parent = strip
        bar.anchors.left = strip.left
        bar.anchors.right = strip.right
    }

    onToolBarChanged: __placeBar(toolBar, toolBarStrip)
    onStatusBarChanged: __placeBar(statusBar, statusBarStrip)
    onMenuBarChanged: __placeMenuBar()

    function __placeMenuBar() {
        var item = !menuBar ? null
                 : menuBar.__contentItem !== undefined ? menuBar.__contentItem
                 : menuBar.parent !== undefined ? menuBar : null
        __menuBarItem = item
        if (!item)
            return
        item.parent = menuBarArea
        item.x = 0
        item.y = 0
        item.width = Qt.binding(function() { return menuBarArea.width })
    }

    // Leaving the window and coming back (a file dialog, another window) gives the control
    // with the keyboard a new focus reason, the window system's, and a control shows its ring
    // only for the keyboard's reasons: it would keep the keyboard with no ring. It gets back
    // the reason it had while the window was active.
    readonly property var __window: QW.Window.window
    property bool __windowWasActive: false
    property Item __keyboardItem: null
    property int __keyboardReason: Qt.OtherFocusReason

    Connections {
        target: root.__window
        // The focus that comes back with the window arrives before the window counts as
        // active again: only focus moved inside the active window is noted.
        function onActiveFocusItemChanged() {
            var item = root.__window.activeFocusItem
            if (!root.__windowWasActive || !root.__window.active || !item
                    || item.focusReason === undefined)
                return
            root.__keyboardItem = item
            root.__keyboardReason = item.focusReason
        }
        function onActiveChanged() {
            var active = root.__window.active
            var item = root.__window.activeFocusItem
            if (active && !root.__windowWasActive && item && item === root.__keyboardItem
                    && item.focusReason !== root.__keyboardReason)
                item.focusReason = root.__keyboardReason
            root.__windowWasActive = active
        }
    }

    Component.onCompleted: {
        __placeMenuBar()
        __placeBar(toolBar, toolBarStrip)
        __placeBar(statusBar, statusBarStrip)
        Qt.callLater(function() { root.bindNativeShortcuts(root.menuBar) })
    }

    FocusScope {
        anchors.fill: parent
        focus: true

        Item {
            id: menuBarArea
            objectName: "menuBarArea"
            width: parent.width
            height: root.__menuBarItem ? root.__menuBarItem.height : 0
            z: 3
        }
        Item {
            id: toolBarStrip
            objectName: "toolBarStrip"
            anchors.top: menuBarArea.bottom
            width: parent.width
            height: childrenRect.height
            z: 2
        }
        FocusScope {
            id: contentArea
            objectName: "contentArea"
            anchors.top: toolBarStrip.bottom
            anchors.bottom: statusBarStrip.top
            width: parent.width
            focus: true
            // A Controls 1 menu bar learns its window once the content is shown in one.
            readonly property var shownIn: visible ? QW.Window.window : null
            onShownInChanged: {
                if (shownIn && root.menuBar && root.menuBar.__parentWindow !== undefined)
                    root.menuBar.__parentWindow = shownIn
            }
        }
        Item {
            id: statusBarStrip
            objectName: "statusBarStrip"
            anchors.bottom: parent.bottom
            width: parent.width
            height: childrenRect.height
            z: 2
        }
    }
}
