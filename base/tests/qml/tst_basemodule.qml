import QtQuick 2.15
import QtTest 1.15
import vantel.base 1.0 as Base

TestCase {
    id: testCase
    name: "BaseModule"

    Base.Screen { id: windowlessScreen }
    Base.SignalReturnValue { id: returnValue }
    Text { id: oneLine; text: "short" }
    Text {
        id: wrapped
        width: 120
        wrapMode: Text.WordWrap
        textFormat: Text.StyledText
        text: "one two three four five six seven eight nine ten eleven twelve thirteen"
    }

    function test_countToString_data() {
        return [
            { tag: "below the collapse", count: 999, expected: "999" },
            { tag: "thousands keep one decimal", count: 1234, expected: "1.2k" },
            { tag: "an exact thousand", count: 1000, expected: "1k" },
            { tag: "rounding reaches a million", count: 999999, expected: "1m" },
            { tag: "rounding reaches a hundred thousand", count: 99999, expected: "100k" },
            { tag: "hundred thousands", count: 150000, expected: "150k" },
            { tag: "millions keep one decimal", count: 2345678, expected: "2.3m" },
            { tag: "spaces do not apply above the collapse", count: 1500, collapse: 1000,
              spaces: true, expected: "1.5k" },
            { tag: "spaces below a higher collapse", count: 5000, collapse: 10000,
              spaces: true, expected: "5 000" },
            { tag: "no spaces unless asked", count: 5000, collapse: 10000, expected: "5000" }
        ];
    }

    function test_countToString(data) {
        compare(Base.String.countToString(data.count, data.collapse, data.spaces), data.expected);
    }

    function test_formatString_data() {
        return [
            { tag: "two placeholders", text: "%1 of %2", args: [3, 7], expected: "3 of 7" },
            { tag: "first occurrence only", text: "%1 and %1", args: ["a"], expected: "a and %1" },
            { tag: "%1 matches the start of %10", text: "%10 %1", args: ["a"],
              expected: "a0 %1" },
            { tag: "replacement patterns stay literal", text: "[%1]", args: ["$&$1"],
              expected: "[$&$1]" },
            { tag: "no placeholder", text: "plain", args: [1], expected: "plain" },
            { tag: "no arguments", text: "%1", args: [], expected: "%1" }
        ];
    }

    function test_formatString(data) {
        compare(Base.String.formatString(data.text, data.args), data.expected);
    }

    function test_numberWithSpaces_data() {
        return [
            { tag: "millions", x: 1234567, expected: "1 234 567" },
            { tag: "negative", x: -1234, expected: "-1 234" },
            { tag: "an exact thousand", x: 1000, expected: "1 000" },
            { tag: "three digits", x: 123, expected: "123" },
            { tag: "zero", x: 0, expected: "0" },
            { tag: "a fraction blocks the groups", x: 1234.5, expected: "1234.5" }
        ];
    }

    function test_numberWithSpaces(data) {
        compare(Base.String.numberWithSpaces(data.x), data.expected);
    }

    function test_roundCount_data() {
        return [
            { tag: "small stays", count: 999, expected: 999 },
            { tag: "a fraction below a thousand stays", count: 5.5, expected: 5.5 },
            { tag: "an exact thousand", count: 1000, expected: 1000 },
            { tag: "up to the next ten", count: 1231, expected: 1240 },
            { tag: "a multiple of ten stays", count: 1240, expected: 1240 }
        ];
    }

    function test_roundCount(data) {
        compare(Base.String.roundCount(data.count), data.expected);
    }

    function test_isEmail_data() {
        return [
            { tag: "plain", text: "user@example.com", expected: true },
            { tag: "dotted local part and subdomain", text: "first.last@mail.example.org",
              expected: true },
            { tag: "quoted local part", text: "\"two words\"@example.com", expected: true },
            { tag: "address literal", text: "user@[192.168.0.1]", expected: true },
            { tag: "hyphen in a label", text: "user@my-host.example.de", expected: true },
            { tag: "no dot in the domain", text: "user@localhost", expected: false },
            { tag: "one-letter top label", text: "user@example.c", expected: false },
            { tag: "digit in the top label", text: "user@example.c0m", expected: false },
            { tag: "empty run after a full stop", text: "user.@example.com", expected: false },
            { tag: "white space", text: "us er@example.com", expected: false },
            { tag: "two at signs", text: "user@@example.com", expected: false },
            { tag: "underscore in the domain", text: "user@exa_mple.com", expected: false },
            { tag: "angle bracket", text: "a<b@example.com", expected: false },
            { tag: "trailing line break", text: "user@example.com\n", expected: false },
            { tag: "empty", text: "", expected: false }
        ];
    }

    function test_isEmail(data) {
        compare(Base.String.isEmail(data.text), data.expected);
    }

    function test_uuidv4Shape() {
        var shape = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
        var seen = {};
        var variants = {};
        for (var i = 0; i < 200; ++i) {
            var id = Base.String.uuidv4();
            verify(shape.test(id), id);
            verify(!seen[id], "repeated " + id);
            seen[id] = true;
            variants[id.charAt(19)] = true;
        }
        // All four variant digits are drawn, not one fixed value.
        compare(Object.keys(variants).sort().join(""), "89ab");
    }

    function test_softLightBlend_data() {
        // Expected channels in 0..255 from the W3C soft-light and source-over rules.
        return [
            { tag: "opaque on opaque", backdrop: Qt.rgba(0.2, 0.6, 0.9, 1),
              source: Qt.rgba(1, 0, 0.8, 1), expected: [114, 92, 237, 255] },
            { tag: "half on half", backdrop: Qt.rgba(0.2, 0.6, 0.9, 0.5),
              source: Qt.rgba(1, 0, 0.8, 0.5), expected: [140.333, 81.667, 223.167, 191.25] },
            { tag: "faint source on opaque", backdrop: Qt.rgba(0.1, 0.3, 0.7, 1),
              source: Qt.rgba(0.4, 0.7, 0.2, 0.25), expected: [24.375, 82.875, 170.375, 255] },
            { tag: "transparent on transparent", backdrop: Qt.rgba(0.5, 0.5, 0.5, 0),
              source: Qt.rgba(0.5, 0.5, 0.5, 0), expected: [0, 0, 0, 0] }
        ];
    }

    function test_softLightBlend(data) {
        var blended = Base.Graphics.softLightBlend(data.backdrop, data.source);
        var channels = [blended.r, blended.g, blended.b, blended.a];
        for (var i = 0; i < 4; ++i)
            fuzzyCompare(channels[i] * 255, data.expected[i], 0.05, "channel " + i);
    }

    function test_deviceDependentResource_data() {
        return [
            { tag: "png on a double screen", name: "qrc:/image/logo.png", ratio: 2,
              expected: "qrc:/image/logo@2x.png" },
            { tag: "gif on a fractional screen", name: "spinner.gif", ratio: 1.5,
              expected: "spinner@2x.gif" },
            { tag: "png on a plain screen", name: "logo.png", ratio: 1, expected: "logo.png" },
            { tag: "other formats stay", name: "logo.svg", ratio: 2, expected: "logo.svg" }
        ];
    }

    function test_deviceDependentResource(data) {
        compare(Base.Graphics.deviceDependentResource(data.name, data.ratio), data.expected);
    }

    function test_findEndOfWrappedText() {
        var single = Base.Graphics.findEndOfWrappedText(oneLine);
        compare(single.x, oneLine.implicitWidth);
        compare(single.y, 0);

        var text = wrapped.text;
        verify(wrapped.lineCount > 1);
        var end = Base.Graphics.findEndOfWrappedText(wrapped);
        verify(end.y > 0, "on a later line: " + end.y);
        verify(end.x > 0 && end.x < wrapped.width, "inside the label: " + end.x);
        compare(wrapped.text, text);
    }

    function test_dateIsValid_data() {
        return [
            { tag: "a date", date: new Date(2020, 0, 31), expected: true },
            { tag: "an invalid date", date: new Date("no date at all"), expected: false },
            { tag: "null comes back", date: null, expected: null },
            { tag: "undefined comes back", date: undefined, expected: undefined }
        ];
    }

    function test_dateIsValid(data) {
        compare(Base.DateUtils.isValid(data.date), data.expected);
    }

    function test_uncreatableTypes_data() {
        return [
            { tag: "Action", type: "Action", message: "Cant'create Base::Action!" },
            { tag: "NotifyListModel", type: "NotifyListModel",
              message: "Cant'create Base::NotifyListModel!" },
            { tag: "NotifySelectionModel", type: "NotifySelectionModel",
              message: "Cant'create Base::NotifySelectionModel!" }
        ];
    }

    function test_uncreatableTypes(data) {
        var error = null;
        try {
            Qt.createQmlObject("import vantel.base 1.0\n" + data.type + " {}", testCase,
                               "uncreatable");
        } catch (e) {
            error = e;
        }
        verify(error !== null, "created");
        compare(error.qmlErrors[0].message, data.message);
    }

    function test_screenWithoutWindowReportsTheApplicationRatio() {
        // The test runs scaled, so the application's ratio differs from the fallback 1.
        verify(applicationRatio !== 1.0);
        compare(windowlessScreen.window, null);
        compare(windowlessScreen.devicePixelRatio, applicationRatio);
    }

    function test_signalReturnValue() {
        compare(returnValue.get("answer"), undefined);
        returnValue.set("answer", 42);
        returnValue.set("answer", "forty-two");
        returnValue.set("other", true);
        compare(returnValue.get("answer"), "forty-two");
        returnValue.reset();
        compare(returnValue.get("answer"), undefined);
        compare(returnValue.get("other"), undefined);
    }

    function test_singletonsAnswer() {
        verify(Base.Version.isLess("1.9", "1.10"));
        verify(Base.Platform.isLinux());
    }
}
