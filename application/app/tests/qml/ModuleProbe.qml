import QtQuick 2.15

// Opened through the dialog service with no import path of its own: makes every case the
// test hands over and reports how each went.
Item {
    id: root

    Component.onCompleted: {
        var cases = dataContext.cases
        for (var i = 0; i < cases.length; ++i) {
            var c = cases[i]
            try {
                var made = Qt.createQmlObject(c.source, root, c.name)
                dataContext.record(c.name, made.ok !== false, "")
                made.destroy()
            } catch (e) {
                var messages = []
                for (var j = 0; e.qmlErrors && j < e.qmlErrors.length; ++j)
                    messages.push(e.qmlErrors[j].message)
                dataContext.record(c.name, false, messages.length ? messages.join("\n") : String(e))
            }
        }
        dataContext.recordTheme(themeContext)
    }
}
