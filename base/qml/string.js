.pragma library

// Replaces the first "%1", "%2", ... with args in turn; "%1" also matches the start of "%10".
function formatString(text, args) {
    for (var i = 0; i < args.length; ++i) {
        var value = String(args[i]);
        // A function replacement keeps "$&" and friends in the value literal.
        text = text.replace(new RegExp("%" + (i + 1)), function () { return value; });
    }
    return text;
}

// 1234567 -> "1 234 567"; a text with a fractional part stays as it is.
function numberWithSpaces(x) {
    // Groups must reach the end of the text, so a fractional part blocks them all.
    // Consumes the digit: empty global matches are not advanced reliably by the engine.
    return x.toString().replace(/(\d)(?=(\d{3})+$)/g, "$1 ");
}

function roundCount(count) {
    if (count >= 1000)
        return Math.ceil(count / 10) * 10;
    return count;
}

function countToString(count, collapseStart, addSpaces) {
    if (collapseStart === undefined)
        collapseStart = 1000;
    if (count < collapseStart)
        return addSpaces ? numberWithSpaces(count) : count.toString();
    var c = roundCount(count);
    if (c >= 1000000)
        return (Math.floor(c / 100000) / 10) + "m";
    if (c >= 100000)
        return Math.floor(c / 1000) + "k";
    if (c >= 1000)
        return (Math.floor(c / 100) / 10) + "k";
    return c.toString();
}

function uuidv4() {
    return "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".replace(/[xy]/g, function (c) {
        var r = Math.floor(Math.random() * 16);
        var v = c === "x" ? r : (r & 0x3) | 0x8;
        return v.toString(16);
    });
}

var emailPattern = /^(([^<>()\[\]\\.,;:\s@"]+(\.[^<>()\[\]\\.,;:\s@"]+)*)|(".+"))@((\[[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\])|(([a-zA-Z\-0-9]+\.)+[a-zA-Z]{2,}))$/;

function isEmail(text) {
    return emailPattern.test(text);
}

function highlightText(text, colour) {
    return "<font color=\"" + colour + "\">" + text + "</font>";
}
