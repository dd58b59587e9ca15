import QtQuick 2.15
import QtTest 1.15

// The English catalogue the program carries gives every counted text its singular and plural.
TestCase {
    name: "EnglishCatalogue"

    function test_countedTexts_data() {
        return [
            { tag: "one item", context: "ToolBar", text: "%n item(s)", n: 1, expected: "1 item" },
            { tag: "two items", context: "ToolBar", text: "%n item(s)", n: 2, expected: "2 items" },
            { tag: "one converting", context: "ToolBar", text: "%n converting(s)", n: 1,
              expected: "1 converting" },
            { tag: "three converting", context: "ToolBar", text: "%n converting(s)", n: 3,
              expected: "3 converting" },
            { tag: "one second", context: "QCoreApplication", text: "%n second(s)", n: 1,
              expected: "1 second" },
            { tag: "twenty seconds", context: "QCoreApplication", text: "%n second(s)", n: 20,
              expected: "20 seconds" },
            { tag: "a day ago", context: "QCoreApplication", text: "%n day(s) ago", n: 1,
              expected: "1 day ago" },
            { tag: "five converted", context: "ViewModel::Main", text: "%n item(s) were converted",
              n: 5, expected: "5 items were converted" },
        ]
    }

    function test_countedTexts(data) {
        compare(qsTranslate(data.context, data.text, "", data.n), data.expected)
    }
}
