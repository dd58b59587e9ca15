import vantel.gui.orvik 1.0 as Kit

// The product's theme: the control kit's, in the product's colours.
Kit.Theme {
    readonly property string productName: "Quill Sonvex"

    palette: Kit.Palette {
        primaryColor: "#9C72DA"
        property color backgroundColor: "#FFEFEB"
        property color backgroundSecondaryColor: "#F0E9FB"
    }
}
