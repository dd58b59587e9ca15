// Help > About in the running main window, opened through its menu bar.
#include "viewtestsupport.h"
#include "windowviewmodel.h"

#include "gui/dialog.h"

#include <QApplication>
#include <QDate>
#include <QKeySequence>
#include <QQuickItem>
#include <QQuickView>
#include <QSettings>
#include <QTest>

using ViewTest::click;
using ViewTest::findItem;

// init opens a fresh window before every test function and cleanup deletes it, so each test starts
// with cleared settings.
class HelpAboutTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void aboutOpensFromTheMenuAndCloses_data();
    void aboutOpensFromTheMenuAndCloses();
    void keyboardFindsNoStopInAbout();

private:
    void openHelpMenu();
    [[nodiscard]] static bool modalDialogShown();

    std::unique_ptr<ViewTest::WindowViewModel> mMain;
    QPointer<QQuickView> mView;
    Mvvm::Qml::Dialog mDialog;
};

void HelpAboutTest::initTestCase()
{
    // Set before any window opens, so the About view shows "Version 2.4.1".
    QCoreApplication::setApplicationVersion(QStringLiteral("2.4.1"));
    QCoreApplication::setOrganizationName(QStringLiteral("QuillsoftTest"));
    ViewTest::setUpQml();
}

void HelpAboutTest::init()
{
    QSettings().clear();
    mMain = std::make_unique<ViewTest::WindowViewModel>();
    mView = ViewTest::showMainWindow(mDialog, mMain.get());
    QVERIFY(mView);
}

void HelpAboutTest::cleanup()
{
    // The view goes before the view model it was shown with.
    delete mView.data();
    mMain.reset();
}

// True when any visible window carries the dialog-type property with the application-modal value;
// windows without the property give an invalid variant and are skipped.
bool HelpAboutTest::modalDialogShown()
{
    const QWindowList windows = QGuiApplication::allWindows();
    return std::any_of(windows.cbegin(), windows.cend(), [](const QWindow *window) {
        const QVariant type = window->property(Mvvm::Qml::Dialog::kDialogTypeProperty);
        return window->isVisible() && type.isValid()
               && type.toInt() == Mvvm::Qml::Dialog::ApplicationModalDialog;
    });
}

// Clicks "Help" in the menu bar, as a user does.
void HelpAboutTest::openHelpMenu()
{
    QQuickItem *menuBar = findItem(mView, QStringLiteral("menuBar"));
    QVERIFY(menuBar);
    // The menu bar's entries are reached by index through its invokable itemAt, up to its count.
    const int count = menuBar->property("count").toInt();
    QQuickItem *help = nullptr;
    for (int i = 0; i < count && !help; ++i) {
        QQuickItem *entry = nullptr;
        QMetaObject::invokeMethod(menuBar, "itemAt", Q_RETURN_ARG(QQuickItem *, entry),
                                  Q_ARG(int, i));
        // Matched by its text, so the menu's place in the bar does not matter.
        if (entry && entry->property("text").toString() == QStringLiteral("Help"))
            help = entry;
    }
    QVERIFY(help);
    click(help);
    // The About entry exists only once the Help menu has opened.
    QTRY_VERIFY(findItem(mView, QStringLiteral("aboutEntry")));
}

// How the view is closed: its keys act on their press, so their release is never sent to
// the window they deleted.
enum class Closing { Escape, CloseKey, WindowClose };
// Needed for QTest::addColumn and QFETCH to carry Closing.
Q_DECLARE_METATYPE(Closing)

// Closes the About window as `how` says; false when the platform has no Close key.
static bool closeAbout(QQuickView *about, Closing how)
{
    switch (how) {
    case Closing::Escape:
        QTest::keyPress(about, Qt::Key_Escape);
        return true;
    case Closing::CloseKey: {
        const QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Close);
        if (keys.isEmpty())
            return false;
        // The first key of the binding holds key and modifiers in one int: Ctrl+W splits into
        // Qt::Key_W and Qt::ControlModifier below.
        const int key = keys.first()[0];
        QTest::keyPress(about, Qt::Key(key & ~Qt::KeyboardModifierMask),
                        Qt::KeyboardModifiers(key & Qt::KeyboardModifierMask));
        return true;
    }
    case Closing::WindowClose:
        about->close();
        return true;
    }
    // Reached by no enumerator; keeps every path returning a value.
    return false;
}

void HelpAboutTest::aboutOpensFromTheMenuAndCloses_data()
{
    QTest::addColumn<Closing>("how");
    QTest::newRow("Escape") << Closing::Escape;
    QTest::newRow("the standard Close key") << Closing::CloseKey;
    QTest::newRow("the window's close") << Closing::WindowClose;
}

void HelpAboutTest::aboutOpensFromTheMenuAndCloses()
{
    QFETCH(Closing, how);
    // Filled in by the watcher inside the About view's loop and checked after it has returned.
    struct Seen
    {
        QString title;
        QString name;
        QString version;
        QString copyright;
        Qt::WindowModality modality = Qt::NonModal;
        QWindow *parent = nullptr;
        qreal height = 0;
        qreal lastLineBottom = 0;
        bool closed = false;
    } seen;
    ViewTest::ModalWatcher watcher([&](QQuickView *about) {
        seen.title = about->title();
        seen.modality = about->modality();
        seen.parent = about->transientParent();
        auto text = [about](const char *name) {
            QQuickItem *item = findItem(about, QString::fromLatin1(name));
            // A missing item gives "<missing>", so the comparison fails naming it instead of
            // crashing.
            return item ? item->property("text").toString() : QStringLiteral("<missing>");
        };
        seen.name = text("aboutName");
        seen.version = text("aboutVersion");
        seen.copyright = text("aboutCopyright");
        if (QQuickItem *copyright = findItem(about, QStringLiteral("aboutCopyright"))) {
            // In the view's scene coordinates, the same ones as the root item's height it is
            // compared with.
            seen.lastLineBottom = copyright->mapToScene(QPointF(0, copyright->height())).y();
            seen.height = about->rootObject()->height();
        }
        // Closing deletes the window: the pointer sees its end.
        QPointer<QQuickView> held(about);
        // Without a Close key the view is still closed with Escape so its loop ends; closed stays
        // false and the row is skipped below.
        if (!closeAbout(about, how)) {
            QTest::keyPress(about, Qt::Key_Escape);
            return;
        }
        // True once the window is deleted or hidden, within qWaitFor's default 5 s.
        seen.closed = QTest::qWaitFor([&held] { return !held || !held->isVisible(); });
    });

    openHelpMenu();
    click(findItem(mView, QStringLiteral("aboutEntry")));

    QTRY_VERIFY_WITH_TIMEOUT(watcher.ran(), 10000);
    const QString name = QCoreApplication::applicationName();
    QCOMPARE(seen.title, QStringLiteral("About ") + name);
    QCOMPARE(seen.name, name);
    QCOMPARE(seen.version, QStringLiteral("Version 2.4.1"));
    QVERIFY2(seen.copyright.contains(QString::number(QDate::currentDate().year())),
             qPrintable(seen.copyright));
    QVERIFY2(seen.copyright.contains(QStringLiteral("QuillsoftTest")), qPrintable(seen.copyright));
    QCOMPARE(seen.modality, Qt::ApplicationModal);
    QCOMPARE(seen.parent, mView.data());
    // As tall as the bottom of its last line and 25 px.
    QCOMPARE(seen.height, seen.lastLineBottom + 25);
    // Skipped only after the contents have been checked, so that row still tests them.
    if (how == Closing::CloseKey && QKeySequence::keyBindings(QKeySequence::Close).isEmpty())
        QSKIP("the platform has no Close key");
    QVERIFY(seen.closed);
    // The modal window may linger for a moment after its close.
    QTRY_VERIFY(!modalDialogShown());
    QVERIFY(mView->isVisible());
}

// The view holds nothing a key could press: Tab finds no stop, and Space and Return close
// nothing.
void HelpAboutTest::keyboardFindsNoStopInAbout()
{
    QStringList reached;
    bool open = false;
    bool closedByEscape = false;
    ViewTest::ModalWatcher watcher([&](QQuickView *about) {
        QPointer<QQuickView> held(about);
        // Tab, Space, Tab, Return in turn; if one of them deleted the view, the callback returns
        // with open and closedByEscape false, and the test fails.
        for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Space, Qt::Key_Tab, Qt::Key_Return}) {
            QTest::keyClick(about, key);
            if (!held)
                return;
            QQuickItem *focused = about->activeFocusItem();
            // Focus on the content item or the root counts as no stop; anything else is recorded
            // by name.
            if (focused && focused != about->contentItem() && focused != about->rootObject())
                reached << focused->objectName();
        }
        open = about->isVisible();
        QTest::keyPress(about, Qt::Key_Escape);
        // The pointer is null once Escape has deleted the view.
        closedByEscape = !held;
    });

    openHelpMenu();
    click(findItem(mView, QStringLiteral("aboutEntry")));
    QTRY_VERIFY_WITH_TIMEOUT(watcher.ran(), 10000);
    QCOMPARE(reached, QStringList());
    QVERIFY(open);
    QVERIFY(closedByEscape);
    QTRY_VERIFY(!modalDialogShown());
}

QTEST_MAIN(HelpAboutTest)
#include "tst_helpabout.moc"
