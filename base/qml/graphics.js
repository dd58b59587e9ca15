.pragma library

function deviceDependentResource(resource, devicePixelRatio) {
    if (devicePixelRatio > 1.0)
        return resource.replace(".png", "@2x.png").replace(".gif", "@2x.gif");
    return resource;
}

function colorBrightness(colour) {
    return 0.2126 * colour.r + 0.7152 * colour.g + 0.0722 * colour.b;
}

function setAlpha(colour, alpha) {
    return Qt.rgba(colour.r, colour.g, colour.b, alpha);
}

function mergeColors(c1, c2, factor) {
    return Qt.rgba(c1.r * factor + c2.r * (1 - factor),
                   c1.g * factor + c2.g * (1 - factor),
                   c1.b * factor + c2.b * (1 - factor),
                   c1.a * factor + c2.a * (1 - factor));
}

// The soft-light blend of one component in 0..1, as the W3C compositing rules define it.
function softLight(backdrop, source) {
    if (source <= 0.5)
        return backdrop - (1 - 2 * source) * backdrop * (1 - backdrop);
    var d = backdrop <= 0.25 ? ((16 * backdrop - 12) * backdrop + 4) * backdrop
                             : Math.sqrt(backdrop);
    return backdrop + (2 * source - 1) * (d - backdrop);
}

function alphaCompose(backdropAlpha, sourceAlpha, compositeAlpha,
                      backdropColour, sourceColour, compositeColour) {
    var share = sourceAlpha / compositeAlpha;
    return (1 - share) * backdropColour
            + share * Math.round((1 - backdropAlpha) * sourceColour + backdropAlpha * compositeColour);
}

// c1 is the backdrop, c2 the source.
function softLightBlend(c1, c2) {
    var a = c1.a + c2.a - c1.a * c2.a;
    // Two transparent colours blend to transparency, not to a division by zero.
    if (a <= 0)
        return Qt.rgba(0, 0, 0, 0);
    function channel(b, s) {
        return alphaCompose(c1.a, c2.a, a, b * 255, s * 255, softLight(b, s) * 255) / 255;
    }
    return Qt.rgba(channel(c1.r, c2.r), channel(c1.g, c2.g), channel(c1.b, c2.b), a);
}

// Where the last line of a wrapped label ends, found through a fake link appended to it.
function findEndOfWrappedText(label) {
    if (label.lineCount <= 1)
        return Qt.point(label.implicitWidth, 0);
    var found = null;
    var fakeLink = "<a href='f'>\u2588</a>";
    var original = label.text;
    function onLine(line) {
        if (!line.isLast || found)
            return;
        for (var i = 0; i < label.width; ++i) {
            if (label.linkAt(line.x + i, line.y + line.height / 2) !== "") {
                found = Qt.point(line.x + i, line.y);
                return;
            }
        }
    }
    label.lineLaidOut.connect(onLine);
    label.text = original + fakeLink;
    label.forceLayout !== undefined && label.forceLayout();
    label.lineLaidOut.disconnect(onLine);
    label.text = original;
    return found ? found : Qt.point(0, 0);
}

function debugFocus(root) {
    var children = root.children || [];
    for (var i = 0; i < children.length; ++i) {
        var child = children[i];
        if (child.activeFocus)
            console.log(child.toString(), child.objectName);
        debugFocus(child);
    }
}
