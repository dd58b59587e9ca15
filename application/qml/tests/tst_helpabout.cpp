// Help > About in the running main window, opened through its menu bar.
#include "viewtestsupport.h"
#include "windowviewmodel.h"

#include "gui/dialog.h"

#include <QApplication>
#include <QDate>
#include <QQuickItem>
#include <QQuickView>
#include <QSettings>
#include <QTest>

using ViewTest::click;
using ViewTest::findItem;

class HelpAboutTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void aboutOpensFromTheMenuAndCloses_data();
    void aboutOpensFromTheMenuAndCloses();
    void tabReachesCloseAndItsKeysClose_data();
    void tabReachesCloseAndItsKeysClose();

private:
    void openHelpMenu();
    [[nodiscard]] static bool modalDialogShown();

    std::unique_ptr<ViewTest::WindowViewModel> mMain;
    QPointer<QQuickView> mView;
    Mvvm::Qml::Dialog mDialog;
};

void HelpAboutTest::initTestCase()
{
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
    delete mView.data();
    mMain.reset();
}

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
    const int count = menuBar->property("count").toInt();
    QQuickItem *help = nullptr;
    for (int i = 0; i < count && !help; ++i) {
        QQuickItem *entry = nullptr;
        QMetaObject::invokeMethod(menuBar, "itemAt", Q_RETURN_ARG(QQuickItem *, entry),
                                  Q_ARG(int, i));
        if (entry && entry->property("text").toString() == QStringLiteral("Help"))
            help = entry;
    }
    QVERIFY(help);
    click(help);
    QTRY_VERIFY(findItem(mView, QStringLiteral("aboutEntry")));
}

void HelpAboutTest::aboutOpensFromTheMenuAndCloses_data()
{
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("Escape") << true;
    QTest::newRow("Close button") << false;
}

void HelpAboutTest::aboutOpensFromTheMenuAndCloses()
{
    QFETCH(bool, byEscape);
    struct Seen
    {
        QString title;
        QString name;
        QString version;
        QString copyright;
        Qt::WindowModality modality = Qt::NonModal;
        QWindow *parent = nullptr;
    } seen;
    ViewTest::ModalWatcher watcher([&](QQuickView *about) {
        seen.title = about->title();
        seen.modality = about->modality();
        seen.parent = about->transientParent();
        auto text = [about](const char *name) {
            QQuickItem *item = findItem(about, QString::fromLatin1(name));
            return item ? item->property("text").toString() : QStringLiteral("<missing>");
        };
        seen.name = text("aboutName");
        seen.version = text("aboutVersion");
        seen.copyright = text("aboutCopyright");
        if (byEscape)
            // The press closes the window; its release would reach a deleted one.
            QTest::keyPress(about, Qt::Key_Escape);
        else
            click(findItem(about, QStringLiteral("aboutClose")));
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
    QTRY_VERIFY(!modalDialogShown());
    QVERIFY(mView->isVisible());
}

void HelpAboutTest::tabReachesCloseAndItsKeysClose_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("actsOnRelease");
    QTest::newRow("Tab, Space") << int(Qt::Key_Space) << true;
    QTest::newRow("Tab, Return") << int(Qt::Key_Return) << false;
    QTest::newRow("Tab, Enter") << int(Qt::Key_Enter) << false;
}

void HelpAboutTest::tabReachesCloseAndItsKeysClose()
{
    QFETCH(int, key);
    QFETCH(bool, actsOnRelease);
    QString reached;
    bool ringShown = false;
    bool closedByKey = false;
    ViewTest::ModalWatcher watcher([&](QQuickView *about) {
        QTest::keyClick(about, Qt::Key_Tab);
        QQuickItem *focused = about->activeFocusItem();
        reached = focused ? focused->objectName() : QString();
        auto *ring = focused ? focused->findChild<QQuickItem *>(QStringLiteral("focusRing")) : nullptr;
        ringShown = ring && ring->isVisible() && ring->width() > focused->width();
        // A key that closes on its press must not send its release to a deleted window.
        if (actsOnRelease)
            QTest::keyClick(about, Qt::Key(key));
        else
            QTest::keyPress(about, Qt::Key(key));
        closedByKey = !about->isVisible();
        if (!closedByKey)
            QTest::keyPress(about, Qt::Key_Escape);
    });

    openHelpMenu();
    click(findItem(mView, QStringLiteral("aboutEntry")));
    QTRY_VERIFY_WITH_TIMEOUT(watcher.ran(), 10000);
    QCOMPARE(reached, QStringLiteral("aboutClose"));
    QVERIFY(ringShown);
    QVERIFY(closedByKey);
    QTRY_VERIFY(!modalDialogShown());
}

QTEST_MAIN(HelpAboutTest)
#include "tst_helpabout.moc"
