/*
 * Tests the dialog that offers a new version: what it says, the signal each button sends, where
 * the keyboard starts and goes, and how it copes with feed texts that are huge, crowded with
 * marks, unbreakable or direction-changing. Each test builds a view from offer(), changed in one
 * field, and finds its widgets by object name through child(). initTestCase must run before the
 * tests, since the logo and the QML side come from it. drawnLeftToRight reads the laid-out text
 * and caretDrawn reads what is painted, so the tests that use them show the view and wait for it
 * first.
 */
#include "softwareupdate/updateview.h"

#include "assets/assets.h"
#include "base/boundedtext.h"
#include "gui/qmlsetup.h"
#include "realpointer.h"
#include "softwareupdate/releasenotes.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextEdit>
#include <QtTest>

#include <algorithm>

using SoftwareUpdate::Patch;
using SoftwareUpdate::UpdateView;

namespace {

Patch offer()
{
    Patch patch;
    patch.version = QStringLiteral("2.1.0.0");
    patch.releaseNotes = QStringList{"<p>Faster <b>conversion</b></p>"};
    patch.link = QStringLiteral("https://127.0.0.1/download");
    return patch;
}

// One code point as a QString. Code points above U+FFFF become a surrogate pair, so
// character(0x1F44D) has size 2.
QString character(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

// Whether the layout draws the characters from `from` to `to` (a position in the document)
// left to right.
bool drawnLeftToRight(QTextDocument *document, int from, int to)
{
    // Positions are document-wide, while the layout counts from its block's start, so each is
    // shifted by block.position().
    const QTextBlock block = document->findBlock(from);
    const QTextLine line = block.layout()->lineForTextPosition(from - block.position());
    // Compares the x of both positions on the line that holds `from`; say "after" starts at x 40
    // and its fourth letter at 70: true. Under an override the order flips and the result is
    // false. A line that is not laid out yet also gives false.
    return line.isValid()
        && line.cursorToX(from - block.position()) < line.cursorToX(to - block.position());
}

// Whether the text, which has the keyboard, draws a caret at its cursor: the cursor's
// rectangle is drawn otherwise once the focus leaves. Gives the focus back.
bool caretDrawn(QTextEdit *text)
{
    const auto drawnAtCursor = [text] {
        // Only the cursor's rectangle is compared, so the rest of the viewport cannot make the
        // images differ.
        return text->viewport()->grab().toImage().copy(text->cursorRect());
    };
    const QImage focused = drawnAtCursor();
    text->clearFocus();
    const QImage unfocused = drawnAtCursor();
    // Restores the focus, so a caller can go on tabbing from the notes.
    text->setFocus(Qt::TabFocusReason);
    return focused != unfocused;
}

template <class T> T *child(const UpdateView &view, const char *name)
{
    // qFatal stops the whole run with the missing name rather than letting a null pointer crash a
    // later line.
    T *widget = view.findChild<T *>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no %s in the dialog", name);
    return widget;
}

} // namespace

class TestUpdateView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void describesTheOffer();
    void buttonsReportTheChoice_data();
    void buttonsReportTheChoice();
    void secondClickReachesNothingBeneath_data();
    void secondClickReachesNothingBeneath();
    void keyboardStartsOnTheOfferAndTheNotesShowIt();
    void requirementIsShownAsText();
    void notesLoadNoFiles();
    void hostileNotesOpenAtOnce_data();
    void hostileNotesOpenAtOnce();
    void hostileFeedTextsArriveBounded_data();
    void hostileFeedTextsArriveBounded();
    void unbreakableNotesStayInTheView_data();
    void unbreakableNotesStayInTheView();
    void feedTextKeepsItsDirectionInside_data();
    void feedTextKeepsItsDirectionInside();
};

void TestUpdateView::initTestCase()
{
    // The logo that describesTheOffer expects to see comes from these resources.
    QuillSonvex::initAssetResources();
    // As the application's start does before its first window.
    Gui::Qml::initQml();
}

void TestUpdateView::describesTheOffer()
{
    UpdateView view("Quill Sonvex", "2.0.3.0", offer());
    QCOMPARE(child<QLabel>(view, "titleLabel")->text(),
             QString("A new version of Quill Sonvex is available!"));
    QCOMPARE(child<QLabel>(view, "descriptionLabel")->text(),
             QString("Quill Sonvex 2.1 is now available\u2014you have 2.0.3. Would you like to "
                     "download it now?"));
    QCOMPARE(child<QPushButton>(view, "actionButton")->text(), QString("Install Update"));
    QVERIFY(child<QPushButton>(view, "actionButton")->isDefault());
    QCOMPARE(child<QTextEdit>(view, "releaseNotes")->toPlainText().trimmed(),
             QString("Faster conversion"));
    QVERIFY(child<QTextEdit>(view, "releaseNotes")->isReadOnly());
    QVERIFY(!child<QLabel>(view, "logoLabel")->pixmap(Qt::ReturnByValue).isNull());
    // The dialog's width is fixed at 620, whatever the text.
    QCOMPARE(view.width(), 620);
}

void TestUpdateView::buttonsReportTheChoice_data()
{
    QTest::addColumn<bool>("manual");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("actionText");
    QTest::addColumn<QString>("signal");
    // installSelected carries the manual flag and the link; skipSelected and laterSelected carry
    // nothing.
    QTest::addColumn<QVariantList>("arguments");

    const QString link = offer().link;
    QTest::newRow("automatic offer, install") << false << "actionButton"
                                              << "Install Update"
                                              << "installSelected" << QVariantList{false, link};
    QTest::newRow("manual offer, download") << true << "actionButton"
                                            << "Download Update"
                                            << "installSelected" << QVariantList{true, link};
    // The action button's text follows only `manual`, so the skip and later rows still check it.
    QTest::newRow("skip") << false << "skipButton"
                          << "Install Update"
                          << "skipSelected" << QVariantList();
    QTest::newRow("later") << true << "laterButton"
                           << "Download Update"
                           << "laterSelected" << QVariantList();
}

void TestUpdateView::buttonsReportTheChoice()
{
    QFETCH(bool, manual);
    QFETCH(QString, button);
    QFETCH(QString, actionText);
    QFETCH(QString, signal);
    QFETCH(QVariantList, arguments);

    Patch patch = offer();
    patch.manual = manual;
    UpdateView view("Quill Sonvex", "2.0.3.0", patch);
    QSignalSpy skip(&view, &UpdateView::skipSelected);
    QSignalSpy later(&view, &UpdateView::laterSelected);
    QSignalSpy install(&view, &UpdateView::installSelected);
    const QMap<QString, QSignalSpy *> spies{
        {"skipSelected", &skip}, {"laterSelected", &later}, {"installSelected", &install}};
    view.show();

    QCOMPARE(child<QPushButton>(view, "actionButton")->text(), actionText);
    QTest::mouseClick(view.findChild<QPushButton *>(button), Qt::LeftButton);
    // Every spy is checked, so one click must raise exactly one of the three signals.
    for (auto it = spies.cbegin(); it != spies.cend(); ++it)
        QCOMPARE(it.value()->count(), it.key() == signal ? 1 : 0);
    // The arguments of that single emission.
    QCOMPARE(spies.value(signal)->first(), arguments);
    // Only the owner hides the view; a click alone leaves it open.
    QVERIFY2(view.isVisible(), "the dialog leaves closing to its owner");
}

void TestUpdateView::secondClickReachesNothingBeneath_data()
{
    QTest::addColumn<QString>("button");
    // Three buttons times three gaps make nine rows.
    QTest::addColumn<int>("gap"); // ms from the first click's release to the second press
    for (const QString &button : {QStringLiteral("actionButton"), QStringLiteral("skipButton"),
                                  QStringLiteral("laterButton")}) {
        // The gaps span times shorter and longer than a usual double-click interval.
        for (int gap : {100, 250, 400})
            QTest::addRow("%s, %d ms", qPrintable(button), gap) << button << gap;
    }
}

// A double click on a button of the offer, which its owner closes at the first click, makes
// one choice; its second click reaches nothing of the window that lay beneath.
void TestUpdateView::secondClickReachesNothingBeneath()
{
    QFETCH(QString, button);
    QFETCH(int, gap);
    UpdateView view("Quill Sonvex", "2.0.3.0", offer());
    int choices = 0;
    // As its owner does with the choice.
    const auto close = [&view, &choices] {
        ++choices;
        view.hide();
    };
    // All three choices hide the view at once, so the second click lands where the view was.
    connect(&view, &UpdateView::skipSelected, close);
    connect(&view, &UpdateView::laterSelected, close);
    connect(&view, &UpdateView::installSelected, close);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    PointerTesting::PressRecorder beneath;
    auto *pressed = view.findChild<QPushButton *>(button);
    // beneath records any press that reaches what lay under the view; it must stay empty.
    QVERIFY(PointerTesting::doubleClickOver(view, pressed, gap, beneath));
    QCOMPARE(choices, 1);
    QCOMPARE(beneath.received, QStringList());
}

void TestUpdateView::keyboardStartsOnTheOfferAndTheNotesShowIt()
{
    UpdateView view("Quill Sonvex", "2.0.3.0", offer());
    QSignalSpy install(&view, &UpdateView::installSelected);
    view.show();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    QCOMPARE(QApplication::focusWidget(), child<QPushButton>(view, "actionButton"));

    // Shift+Tab goes back through the buttons to the notes.
    auto *notes = child<QTextEdit>(view, "releaseNotes");
    // At most five steps, so a focus chain that never reaches the notes ends here and the
    // comparison below reports it.
    for (int i = 0; i < 5 && QApplication::focusWidget() != notes; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), notes);
    // Read-only notes still move their cursor with Ctrl+End, so the keyboard can read them.
    QTest::keyClick(notes, Qt::Key_End, Qt::ControlModifier);
    QVERIFY2(notes->textCursor().atEnd(), "the arrows' keys do not move through the notes");
    // At the start, where the caret is inside the view.
    QTest::keyClick(notes, Qt::Key_Home, Qt::ControlModifier);
    QVERIFY2(caretDrawn(notes), "the notes with the keyboard draw no caret");

    // Round again to the offer, where Space answers.
    for (int i = 0; i < 5 && QApplication::focusWidget() != child<QPushButton>(view, "actionButton"); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Space presses the focused button, which must be the action button again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(install.count(), 1);
}

void TestUpdateView::requirementIsShownAsText()
{
    Patch patch = offer();
    // "%3" and the tags must come through as they are: no argument is filled in and no markup is
    // read.
    patch.minimumSystemVersion = QStringLiteral("%3 <b>x</b>");
    UpdateView view("Quill Sonvex", "2.0.3.0", patch);
    const QString text = child<QTextEdit>(view, "releaseNotes")->toPlainText().trimmed();
    // The requirement band comes before the notes.
    QVERIFY2(text.startsWith("Requires Ubuntu %3 <b>x</b> or another compatible Linux"),
             qPrintable(text));
    QVERIFY(text.endsWith("Faster conversion"));
}

void TestUpdateView::notesLoadNoFiles()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString picture = folder.filePath("picture.png");
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(picture));
    const QUrl url = QUrl::fromLocalFile(picture);

    // A stock text edit does load it: the check below would see the fault.
    QTextEdit stock;
    // A plain QTextEdit given the same markup does hold the image, so the checks further down can
    // see a load.
    stock.setHtml("<img src=\"" + url.toString() + "\">");
    QVERIFY(stock.document()->resource(QTextDocument::ImageResource, url).isValid());

    Patch patch = offer();
    patch.releaseNotes = QStringList{"<p>a<img src=\"" + url.toString() + "\">b</p>"};
    UpdateView view("Quill Sonvex", "2.0.3.0", patch);
    QTextDocument *document = child<QTextEdit>(view, "releaseNotes")->document();
    // Neither the markup nor a resource of the notes may keep the file.
    QVERIFY(!document->toHtml().contains("picture.png"));
    QVERIFY(!document->resource(QTextDocument::ImageResource, url).isValid());
    // Nor is the application's logo reachable from the notes.
    QVERIFY(
        !document->resource(QTextDocument::ImageResource, QUrl("qrc:/image/application-logo.png"))
             .isValid());
}

void TestUpdateView::hostileNotesOpenAtOnce_data()
{
    QTest::addColumn<QString>("note");

    // Each row is one long run that ends up in the notes' layout.
    QTest::newRow("200,000 ampersands") << QString(200000, '&');
    QTest::newRow("200,000 letters in one word") << QString(200000, 'a');
    QTest::newRow("50,000 unmatched <b>") << QStringLiteral("<b>x").repeated(50000);
}

// Each of these kept the window from opening for 14 s or more, laying out the text; the
// bound leaves room for a loaded machine.
void TestUpdateView::hostileNotesOpenAtOnce()
{
    QFETCH(QString, note);
    Patch patch = offer();
    patch.releaseNotes = QStringList{note};

    QElapsedTimer opening;
    opening.start();
    UpdateView view("Quill Sonvex", "2.0.3.0", patch);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The bound of 6,000 ms is checked from before construction to the first exposure.
    QVERIFY2(opening.elapsed() < 6000, qPrintable(QString::number(opening.elapsed())));
    // The buttons are still there, not pushed out by the notes.
    QVERIFY(child<QPushButton>(view, "actionButton")->isVisible());
}

void TestUpdateView::hostileFeedTextsArriveBounded_data()
{
    QTest::addColumn<QString>("minimumSystemVersion");
    QTest::addColumn<QString>("note");

    // 30,000 combining acute accents, U+0301.
    const QString marks30000(30000, QChar(0x0301));
    QTest::newRow("requirement of 200,000 letters") << QString(200000, 'v') << "notes";
    QTest::newRow("requirement of 50,000 <b>") << QStringLiteral("<b>").repeated(50000) << "notes";
    QTest::newRow("requirement of 300,000 words") << QStringLiteral("word ").repeated(300000)
                                                  << "notes";
    // One letter carrying every mark, then carrying 10,000 of them.
    QTest::newRow("note of 30,000 marks on one letter") << "22.04" << "a" + marks30000;
    QTest::newRow("note of 10,000 marks on one letter") << "22.04" << "a" + marks30000.left(10000);
    // Twenty marks per letter, 500 times: 10,500 characters, none with more than twenty marks.
    QTest::newRow("note of 10,000 marks over 500 letters")
        << "22.04" << ("a" + marks30000.left(20)).repeated(500);
}

// The offer shows the band with the version as text, no longer than the bound, and the notes
// with no run of marks longer than the bound; then it opens.
void TestUpdateView::hostileFeedTextsArriveBounded()
{
    QFETCH(QString, minimumSystemVersion);
    QFETCH(QString, note);
    Patch patch = offer();
    patch.minimumSystemVersion = minimumSystemVersion;
    patch.releaseNotes = QStringList{note};

    UpdateView view("Quill Sonvex", "2.0.3.0", patch);
    const QString text = child<QTextEdit>(view, "releaseNotes")->toPlainText();
    // The band is matched at the start of the plain text, and group 1 is the version as shown.
    static const QRegularExpression band("^\\s*Requires Ubuntu (.*) or another compatible Linux\\s*");
    const QRegularExpressionMatch requirement = band.match(text);
    QVERIFY2(requirement.hasMatch(), qPrintable(text.left(200)));
    const QString version = requirement.captured(1);
    QVERIFY2(version.size() <= SoftwareUpdate::NoteBounds::maxRequirementLength,
             qPrintable(QString::number(version.size())));
    // The last character shown is left out of the comparison; the rest must begin the given
    // version. With 200,000 'v' the shown version is at most the bound long and, but for its end,
    // all 'v'.
    QVERIFY(minimumSystemVersion.startsWith(version.chopped(1)));

    // The notes are whatever follows the band.
    const QString notes = text.mid(requirement.capturedEnd());
    // The start of the notes is kept as given: its first 32 characters begin the note.
    QVERIFY2(note.startsWith(notes.trimmed().left(32)), qPrintable(notes.left(64)));
    int marks = 0;
    int mostMarks = 0;
    // Counts runs of marks: each mark adds one and anything else resets the count. For "a" and
    // twenty marks, repeated, the longest run is 20.
    for (const QChar c : notes) {
        marks = c.isMark() ? marks + 1 : 0;
        mostMarks = std::max(mostMarks, marks);
    }
    QVERIFY2(mostMarks <= Base::TextBounds::maxMarks, qPrintable(QString::number(mostMarks)));
    // The whole of the notes stays within their length bound.
    QVERIFY(notes.size() <= SoftwareUpdate::NoteBounds::maxLength);

    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(child<QPushButton>(view, "actionButton")->isVisible());
}

void TestUpdateView::unbreakableNotesStayInTheView_data()
{
    QTest::addColumn<QString>("note");

    const QString thumb = character(0x1F44D);
    const QString man = character(0x1F468);
    // Each row is one run with nowhere to break, wrapped in a paragraph below.
    QTest::newRow("words of 64 wide letters") << QString(2000, 'W');
    QTest::newRow("emoji with skin tones, no space") << (thumb + character(0x1F3FB)).repeated(2000);
    QTest::newRow("skin-tone modifiers") << thumb + character(0x1F3FB).repeated(1000);
    QTest::newRow("tag characters") << character(0x1F3F4) + character(0xE0067).repeated(1000);
    // 1,001 men joined by zero-width joiners.
    QTest::newRow("emoji joined") << man + (character(0x200D) + man).repeated(1000);
    // Symbols and code points kept for pictographs, which Qt joins as it joins emoji.
    const QString zwj = character(0x200D);
    QTest::newRow("copyright signs joined") << (character(0x00A9) + zwj).repeated(300);
    QTest::newRow("arrows and question marks joined")
        << (character(0x21A9) + zwj + character(0x2049) + zwj).repeated(150);
    QTest::newRow("code points kept for pictographs, joined")
        << (character(0x1FC68) + zwj).repeated(300);
    // Consonants joined by viramas, which Qt lays out as one cluster.
    QTest::newRow("Devanagari consonants joined by viramas")
        << (character(0x0915) + character(0x094D)).repeated(100);
    QTest::newRow("Malayalam consonants joined by viramas")
        << (character(0x0D15) + character(0x0D4D)).repeated(100);
    QTest::newRow("Khmer consonants joined by coengs")
        << (character(0x1780) + character(0x17D2)).repeated(1000);
    QTest::newRow("Myanmar consonants joined by viramas")
        << (character(0x1000) + character(0x1039)).repeated(1000);
    // Piled up, each of these draws on a dotted circle of its own.
    QTest::newRow("coengs piled on each consonant")
        << (character(0x1780) + character(0x17D2).repeated(30)).repeated(100);
    QTest::newRow("Myanmar viramas piled on each consonant")
        << (character(0x1000) + character(0x1039).repeated(30)).repeated(100);
    QTest::newRow("Khmer signs piled on each consonant")
        << (character(0x1780) + character(0x17B7).repeated(30)).repeated(100);
    QTest::newRow("Tifinagh joiners piled on each letter")
        << (character(0x2D30) + character(0x2D7F).repeated(30)).repeated(100);
    // 1,000 prepended concatenation marks before a digit.
    QTest::newRow("prepended marks") << character(0x0600).repeated(1000) + "1";
    QTest::newRow("Hangul jamo") << character(0x1100).repeated(1000) + character(0x1161);
    QTest::newRow("spacing marks") << "a" + character(0x0903).repeated(1000);
    QTest::newRow("ideographs") << character(0x4E00).repeated(2000);
}

// Nothing the notes hold is wider than their view: no horizontal scroll bar.
void TestUpdateView::unbreakableNotesStayInTheView()
{
    QFETCH(QString, note);
    Patch patch = offer();
    patch.releaseNotes = QStringList{"<p>" + note + "</p>"};
    UpdateView view("Quill Sonvex", "2.0.3.0", patch);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    auto *notes = child<QTextEdit>(view, "releaseNotes");
    // No horizontal scroll range means nothing of the notes sticks out sideways.
    QCOMPARE(notes->horizontalScrollBar()->maximum(), 0);
    // The widest line the layout wants must also fit the viewport.
    QVERIFY2(notes->document()->idealWidth() <= notes->viewport()->width(),
             qPrintable(QString::number(notes->document()->idealWidth())));
    QVERIFY(child<QPushButton>(view, "actionButton")->isVisible());
}

void TestUpdateView::feedTextKeepsItsDirectionInside_data()
{
    QTest::addColumn<QString>("minimumSystemVersion");
    QTest::addColumn<QString>("note");

    // RLO, the right-to-left override, and RLI, the right-to-left isolate; neither is closed in
    // the texts below.
    const QString rlo = character(0x202E);
    const QString rli = character(0x2067);
    QTest::newRow("override") << "22.04" + rlo << "<p><b>" + rlo + "new</b> after</p>";
    QTest::newRow("isolate") << rli + "22.04" << "<p><i>" + rli + "new</i> after</p>";
    // &#8238; is RLO written as a character reference, so markup must not reopen what plain text
    // may not.
    QTest::newRow("overrides, one by reference") << "22.04" + rlo + rlo
                                                 << "<p><b>&#8238;new</b> after</p>";
    // The override is followed by 200 letters, making the requirement long.
    QTest::newRow("override cut off") << "22.04" + rlo + QString(200, 'x')
                                      << "<p><a href=\"https://127.0.0.1/\">" + rlo
                                          + "link</a> after</p>";
    // The unclosed override sits in the first list item, and the text checked is in the second.
    QTest::newRow("override in the list item before") << "22.04"
                                                       << "<ul><li>" + rlo + "one<li>after</ul>";
}

// The application's words around a feed text read left to right, whatever the text opens.
void TestUpdateView::feedTextKeepsItsDirectionInside()
{
    QFETCH(QString, minimumSystemVersion);
    QFETCH(QString, note);
    Patch patch = offer();
    patch.minimumSystemVersion = minimumSystemVersion;
    patch.releaseNotes = QStringList{note};
    UpdateView view("Quill Sonvex", "2.0.3.0", patch);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    QTextDocument *document = child<QTextEdit>(view, "releaseNotes")->document();
    const QString text = document->toPlainText();
    // The application's own words that close the requirement band.
    const int tail = text.indexOf("or another compatible Linux");
    QVERIFY(tail > 0);
    // Twenty characters on stays inside "or another compatible Linux".
    QVERIFY(drawnLeftToRight(document, tail, tail + 20));
    // The last "after" is the one in the notes, past the feed text.
    const int after = text.lastIndexOf("after");
    QVERIFY(after > 0);
    // Four characters on stays inside "after".
    QVERIFY(drawnLeftToRight(document, after, after + 4));
}

// Runs every slot above inside one application object.
QTEST_MAIN(TestUpdateView)
#include "tst_updateview.moc"
