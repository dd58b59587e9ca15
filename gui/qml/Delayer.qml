import QtQuick 2.15

// Runs the last function given to trigger 50 ms after the last trigger; earlier ones are
// dropped.
Timer {
    id: root
    property var __pending: null

    interval: 50
    repeat: false

    function trigger(fn) {
        __pending = fn
        restart()
    }

    onTriggered: {
        var fn = __pending
        __pending = null
        if (fn)
            fn()
    }
}
