pragma Singleton
import QtQuick 2.15
// Our TextMetrics, not Qt Quick's type of the same name.
import "." as Own

// The palette and text metrics every control draws with; the application's theme, published
// as the context property "themeContext", replaces the generic ones.
QtObject {
    property QtObject palette: Own.Palette {}
    property QtObject textMetrics: Own.TextMetrics {}

    Component.onCompleted: {
        if (typeof themeContext !== "undefined" && themeContext) {
            palette = themeContext.palette
            textMetrics = themeContext.textMetrics
        }
    }
}
