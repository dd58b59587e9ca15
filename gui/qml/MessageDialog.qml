import QtQuick 2.15
import QtQuick.Templates 2.15 as T
import QtQuick.Window 2.15

// Base of the kit's message dialog: a modal popup centred in the parent. Ask a question with
// ask(title, text, iconType, buttons); or set the properties, then call openDialog. Every
// property returns to its default for the next use.
Item {
    id: root

    enum ButtonType {
        AcceptButton,
        RejectButton,
        CriticalButton
    }
    enum IconType {
        NoIcon,
        AppIcon,
        InfoIcon,
        SuccessIcon,
        QuestionIcon,
        WarningIcon,
        ErrorIcon
    }

    property string defaultTitle: ""
    property string defaultText: ""
    property url defaultIconSource: ""
    property bool defaultShowCheckbox: false
    property string defaultCheckboxText: qsTr("Do not ask again")
    property var defaultButtons: null
    property int defaultIconType: -1
    property bool defaultClosable: true

    property string title: defaultTitle
    property string text: defaultText
    property url iconSource: defaultIconSource
    property bool showCheckbox: defaultShowCheckbox
    property string checkboxText: defaultCheckboxText
    property var buttons: defaultButtons
    property int iconType: defaultIconType
    property bool closable: defaultClosable

    readonly property alias opened: popup.opened
    readonly property alias content: contentLoader.item

    property int popupMinWidth: 490
    property int popupMinHeight: 168
    property int buttonMinWidth: 220
    property int iconWidth: 32
    property int iconHeight: 32
    property Component popupBackground: Rectangle {
        color: Theme.palette.mutedBaseColor
        radius: 4
    }
    property Component closeButtonComponent: IconButton {}
    property Component contentComponent: null
    property url closeButtonSource: ""
    readonly property bool closeButtonVisible: closeButtonLoader.visible
    readonly property real closeButtonWidth: closeButtonLoader.width

    // Where the keyboard was when the question opened, and why it was there: a closing popup
    // hands the focus to the window's content, behind a dialog the question was asked from.
    property Item __focusBefore: null
    property int __focusReasonBefore: Qt.OtherFocusReason

    // Hooks a derived dialog replaces.
    property var iconSourceByType: function(type) { throw new Error("Not implemented") }
    property var buttonComponentByRole: function(role) { throw new Error("Not implemented") }

    anchors.centerIn: parent

    function reset() {
        title = defaultTitle
        text = defaultText
        iconSource = defaultIconSource
        showCheckbox = defaultShowCheckbox
        checkboxText = defaultCheckboxText
        buttons = defaultButtons
        iconType = defaultIconType
        closable = defaultClosable
    }

    // Asks one question with all its parts, so nothing of an earlier question stays.
    function ask(title, text, iconType, buttons) {
        reset()
        root.title = title
        root.text = text
        root.iconType = iconType
        root.buttons = buttons
        openDialog()
    }

    function openDialog() {
        popup.closePolicy = closable ? (T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside)
                                     : T.Popup.NoAutoClose
        var item = contentLoader.item
        if (item) {
            // The content lives on between openings; let it drop what the last one left.
            if (typeof item.resetContent === "function")
                item.resetContent()
            item.title = title
            item.description = text
            item.iconSource = iconSource.toString() !== "" ? iconSource : iconSourceByType(iconType)
            item.dontAskRowVisible = showCheckbox
            item.dontAskText = checkboxText
            item.buttonsRowModel = buttons
        }
        closeButtonLoader.visible = closable
        reset()
        // A question asked while one shows keeps the place the first one came from.
        if (!popup.visible) {
            var focused = root.Window.activeFocusItem
            __focusBefore = focused
            __focusReasonBefore = focused && focused.focusReason !== undefined
                    ? focused.focusReason : Qt.OtherFocusReason
        }
        popup.open()
    }

    // As it was: a control that showed its focus ring shows it again.
    function __restoreFocus() {
        var item = __focusBefore
        __focusBefore = null
        if (!item || !item.visible || !item.enabled)
            return
        // A view over the window may have taken the keyboard back from the closing popup and
        // handed it here without the reason; a focused item ignores being focused again.
        if (item.activeFocus && item.focusReason !== undefined
                && item.focusReason !== __focusReasonBefore)
            item.focus = false
        item.forceActiveFocus(__focusReasonBefore)
    }

    function closeDialog() {
        popup.close()
    }

    T.Popup {
        id: popup
        objectName: "messagePopup"
        modal: true
        parent: root
        x: (root.width - width) / 2
        y: (root.height - height) / 2
        width: Math.max(root.popupMinWidth, contentLoader.item ? contentLoader.item.implicitWidth : 0)
        height: Math.max(root.popupMinHeight, contentLoader.item ? contentLoader.item.height : 0)
        padding: 0
        background: Loader { sourceComponent: root.popupBackground }
        onClosed: root.__restoreFocus()

        contentItem: Item {
            Loader {
                id: contentLoader
                width: parent.width
                sourceComponent: root.contentComponent
            }
            Loader {
                id: closeButtonLoader
                objectName: "closeButton"
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 20
                sourceComponent: root.closeButtonComponent
                onLoaded: {
                    if (item.clicked)
                        item.clicked.connect(root.closeDialog)
                    if (root.closeButtonSource.toString() !== "" && item.iconSource !== undefined)
                        item.iconSource = root.closeButtonSource
                }
            }
        }
    }
}
