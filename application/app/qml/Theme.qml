import vantel.quill.gui 1.0 as Family

// The product's theme: the family's palette and text sizes.
Family.Theme {
    readonly property string productName: "Quill Sonvex"
}
