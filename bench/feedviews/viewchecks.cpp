/*
 * Checks a feed card window and the update offer for layout and text-direction faults, and names
 * each fault only once. cardFaults walks the Quick item tree under root to find visible cards
 * named "notification". It maps each card and its named children into scene coordinates and tests
 * them against the window, allowing half a pixel of slack. offerFaults compares the widget view's
 * frame height with its screen's available height, checks whether the release notes scroll
 * sideways, and checks every notes block. Both rely on bidiClosed, which tracks explicit direction
 * controls through a stack.
 */
#include "viewchecks.h"

#include "softwareupdate/updateview.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <iterator>
#include <vector>

namespace FeedBench {

namespace {

// Half a pixel of rounding either way is no fault.
constexpr qreal slack = 0.5;

// Each edge is compared separately, so an inner rectangle on the outer edge, or up to 0.5 past it,
// still counts as within.
bool within(const QRectF &inner, const QRectF &outer)
{
    return inner.left() >= outer.left() - slack && inner.top() >= outer.top() - slack
        && inner.right() <= outer.right() + slack && inner.bottom() <= outer.bottom() + slack;
}

// Maps the item's own rectangle, taken from its local origin, into the scene, where it is compared
// against a window rectangle at 0,0.
QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Depth-first and parent before children, so found holds matches in tree order. The walk descends
// into every child, whatever that child's visibility.
void collect(QQuickItem *item, const QString &name, std::vector<QQuickItem *> &found)
{
    if (item->objectName() == name && item->isVisible())
        found.push_back(item);
    for (QQuickItem *child : item->childItems())
        collect(child, name, found);
}

// The first visible match in tree order under card, counting the card itself, or null when there
// is none.
QQuickItem *child(QQuickItem *card, const char *name)
{
    std::vector<QQuickItem *> found;
    collect(card, QLatin1String(name), found);
    return found.empty() ? nullptr : found.front();
}

// A Text item drawing wider than itself.
bool textWide(const QQuickItem *text)
{
    // A null item counts as no fault. An item without contentWidth reads 0 and so never counts as
    // wide.
    return text && text->property("contentWidth").toReal() > text->width() + slack;
}

// Keeps each fault name once, however many cards or buttons show it.
void add(QStringList &faults, const char *fault)
{
    if (!faults.contains(QLatin1String(fault)))
        faults << QLatin1String(fault);
}

} // namespace

bool bidiClosed(const QString &text)
{
    // The stack of Unicode's bidi algorithm: a PDF closes the last embedding or override
    // unless an isolate was opened after it; a PDI closes the last isolate and all opened
    // within it.
    std::vector<bool> open; // true: an isolate
    for (const QChar c : text) {
        const ushort u = c.unicode();
        // U+202A to U+202E, except U+202C, are the embeddings and overrides, pushed as false.
        if (u >= 0x202A && u <= 0x202E && u != 0x202C) {
            open.push_back(false);
        } else if (u >= 0x2066 && u <= 0x2068) {
            open.push_back(true);
        } else if (u == 0x202C) {
            if (!open.empty() && !open.back())
                open.pop_back();
        } else if (u == 0x2069) {
            const auto isolate = std::find(open.rbegin(), open.rend(), true);
            if (isolate != open.rend())
                open.erase(std::next(isolate).base(), open.end());
        }
    }
    // For example, RLO followed by text leaves one entry open and gives false, while RLE followed
    // by PDF gives true.
    return open.empty();
}

QStringList cardFaults(const QQuickWindow &window, QQuickItem *root)
{
    QStringList faults;
    const QRectF windowRect(0, 0, window.width(), window.height());
    std::vector<QQuickItem *> cards;
    collect(root, QStringLiteral("notification"), cards);
    for (QQuickItem *card : cards) {
        const QRectF cardRect = sceneRect(card);
        if (!within(cardRect, windowRect))
            add(faults, "card-outside");
        // A missing close button counts as outside. The button must lie within the visible part of
        // the card, which is the card clipped to the window.
        const QQuickItem *close = child(card, "closeButton");
        if (!close || !within(sceneRect(close), cardRect.intersected(windowRect)))
            add(faults, "close-outside");
        if (textWide(child(card, "title")))
            add(faults, "title-wide");
        if (textWide(child(card, "description")))
            add(faults, "content-wide");
        const QQuickItem *row = child(card, "buttonRow");
        for (const char *name : {"firstButton", "secondButton"}) {
            const QQuickItem *button = child(card, name);
            // Only widths are compared, so a button is not checked for where it sits in the row.
            if (button && row && button->width() > row->width() + slack)
                add(faults, "label-wide");
            if (button && !bidiClosed(button->property("text").toString()))
                add(faults, "bidi-open");
        }
        for (const char *text : {"title", "description"}) {
            // The title and description text are read as properties of the card itself, not of its
            // title and description children.
            if (!bidiClosed(card->property(text).toString()))
                add(faults, "bidi-open");
        }
    }
    return faults;
}

QStringList offerFaults(SoftwareUpdate::UpdateView &view)
{
    QStringList faults;
    // Falls back to the primary screen while the view has no screen.
    const QScreen *screen = view.screen() ? view.screen() : QGuiApplication::primaryScreen();
    if (view.frameGeometry().height() > screen->availableGeometry().height())
        add(faults, "taller-than-screen");
    const auto *notes = view.findChild<QTextEdit *>(QStringLiteral("releaseNotes"));
    // A positive horizontal maximum means the notes can scroll sideways.
    if (notes && notes->horizontalScrollBar()->maximum() > 0)
        add(faults, "notes-wide");
    // A block is a paragraph or a table cell: the band's text is one.
    for (QTextBlock block = notes ? notes->document()->begin() : QTextBlock(); block.isValid();
         block = block.next()) {
        // Each block is checked on its own, so a direction opened in one paragraph and closed in
        // the next still counts as open.
        if (!bidiClosed(block.text()))
            add(faults, "bidi-open");
    }
    return faults;
}

} // namespace FeedBench
