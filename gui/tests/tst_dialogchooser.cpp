/*
 * Tests the Dialog service's file, folder and message dialogs with a DialogChooser installed in
 * place of the real ones. AnsweringChooser hands out queued answers, records the start path of
 * each dialog and can inspect or click a QMessageBox. ask and remembered map a Kind to the
 * matching show call and the getter for its last folder. init clears settings and installs a fresh
 * chooser before each test, and cleanup uninstalls it. A further test drives a real message box,
 * and quitApplication checks that a main window's dialogCanClose can stop the application from
 * quitting.
 */
#include "gui/dialogchooser.h"

#include "dialogtesting.h"
#include "gui/dialog.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using DialogTesting::AnsweringChooser;
using DialogTesting::Probe;
using DialogTesting::writeView;
using Mvvm::Qml::Dialog;
using Mvvm::Qml::DialogChooser;

namespace {

enum class Kind { OpenOne, OpenMany, Save, Folder };

// Asks the service for one dialog of `kind`, starting from its remembered folder.
QString ask(Dialog &service, Kind kind)
{
    switch (kind) {
    case Kind::OpenOne:
        // true asks for a single file and false for many; the paths are joined with '|' so that
        // both kinds compare as one string.
        return service.showOpenDialog(true).join('|');
    case Kind::OpenMany:
        return service.showOpenDialog(false).join('|');
    case Kind::Save:
        // "out.mp3" is the suggested file name, which is why the save dialog's start path ends
        // with it.
        return service.showSaveDialog(QString(), QString(), QString(), "out.mp3");
    case Kind::Folder:
        break;
    }
    return service.showDirectoryDialog();
}

QString remembered(Dialog &service, Kind kind)
{
    switch (kind) {
    case Kind::OpenOne:
    case Kind::OpenMany:
        // Opening one file and opening many share the same remembered folder.
        return service.lastOpenDirectory();
    case Kind::Save:
        return service.lastSaveDirectory();
    case Kind::Folder:
        break;
    }
    return service.lastDirectoryDialogDirectory();
}

QVariantList threeButtons()
{
    // The roles sit at indexes 0, 1 and 2, and the message dialog answers with the index of the
    // clicked button.
    return {QVariantMap{{"text", "Convert"}, {"role", Dialog::AcceptButton}},
            QVariantMap{{"text", "Keep"}, {"role", Dialog::RejectButton}},
            QVariantMap{{"text", "Delete"}, {"role", Dialog::DestructiveButton}}};
}

QString textOf(const QAbstractButton *button)
{
    return button ? button->text() : QStringLiteral("<none>");
}

// Runs the event loop until quitApplication quits it (0) or a guard ends it (7).
int runQuitApplication()
{
    // The zero delay runs quitApplication only after exec has started the loop it should end.
    QTimer::singleShot(0, [] { Dialog::quitApplication(); });
    // Stopped with this call, so it cannot end a later loop.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(2000);
    // Returns the code that ended the loop: 0 from quitApplication or 7 from the guard.
    return QCoreApplication::exec();
}

} // namespace

// Kind must be a registered metatype so it can be used as a QTest column.
Q_DECLARE_METATYPE(Kind)

class TestDialogChooser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void foldersMoveOnlyOnAnswers_data();
    void foldersMoveOnlyOnAnswers();
    void firstDialogsStartInTheDefaultFolder_data();
    void firstDialogsStartInTheDefaultFolder();
    void messageDialog_data();
    void messageDialog();
    void realMessageBoxIsAnswered();
    void quitApplication_data();
    void quitApplication();

private:
    Probe *mProbe = nullptr;
    std::shared_ptr<AnsweringChooser> mChooser;
};

void TestDialogChooser::initTestCase()
{
    QCoreApplication::setOrganizationName("VantelTest");
    QCoreApplication::setApplicationName("DialogChooserTest");
    mProbe = &DialogTesting::installProbe();
}

void TestDialogChooser::init()
{
    QSettings().clear();
    // A fresh chooser for each test keeps queued answers and recorded start paths from carrying
    // over between rows.
    mChooser = std::make_shared<AnsweringChooser>();
    DialogChooser::install(mChooser);
}

void TestDialogChooser::cleanup()
{
    // Uninstalling the chooser sends any later dialogs to the real implementation.
    DialogChooser::install(nullptr);
}

void TestDialogChooser::foldersMoveOnlyOnAnswers_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("answered");

    QTest::newRow("open one, cancelled") << Kind::OpenOne << false;
    QTest::newRow("open one") << Kind::OpenOne << true;
    QTest::newRow("open many, cancelled") << Kind::OpenMany << false;
    QTest::newRow("open many") << Kind::OpenMany << true;
    QTest::newRow("save, cancelled") << Kind::Save << false;
    QTest::newRow("save") << Kind::Save << true;
    QTest::newRow("folder, cancelled") << Kind::Folder << false;
    QTest::newRow("folder") << Kind::Folder << true;
}

void TestDialogChooser::foldersMoveOnlyOnAnswers()
{
    QFETCH(Kind, kind);
    QFETCH(bool, answered);
    QTemporaryDir start;
    QTemporaryDir elsewhere;
    QVERIFY(QDir(elsewhere.path()).mkdir("inner"));
    Dialog service(start.path());
    if (answered) {
        // The folder answer is elsewhere/inner. Open many gives two files in different folders,
        // and only the first file's folder is expected to be remembered. Save and open one answer
        // with a file inside inner.
        mChooser->answers << (kind == Kind::Folder ? elsewhere.filePath("inner")
                              : kind == Kind::OpenMany
                                  ? elsewhere.filePath("inner/a.mp4") + "|" + start.filePath("b.mp4")
                                  : elsewhere.filePath("inner/a.mp4"));
    }

    const QString answer = ask(service, kind);
    // Only one answer was queued, so this second dialog is cancelled; its start path shows where
    // the first one left the folder.
    ask(service, kind); // the second dialog starts where the first one ended

    QCOMPARE(answer.isEmpty(), !answered);
    // An answer is remembered in canonical form, while a cancelled dialog leaves the folder given
    // to the service unchanged.
    const QString expected = answered ? QDir(elsewhere.filePath("inner")).canonicalPath()
                                      : start.path();
    QCOMPARE(remembered(service, kind), expected);
    // startsWith allows for the file name that the save dialog appends to its start folder.
    QCOMPARE(mChooser->startedIn.value(0).startsWith(start.path()), true);
    QCOMPARE(mChooser->startedIn.value(1).startsWith(expected), true);
}

void TestDialogChooser::firstDialogsStartInTheDefaultFolder_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("givenFolder");

    // Open one is left out because it shares the remembered folder with open many.
    for (Kind kind : {Kind::OpenMany, Kind::Save, Kind::Folder}) {
        const QByteArray name = kind == Kind::OpenMany ? "open" : kind == Kind::Save ? "save" : "folder";
        QTest::newRow(name + ", no default: Documents") << kind << false;
        QTest::newRow(name + ", given default") << kind << true;
    }
}

void TestDialogChooser::firstDialogsStartInTheDefaultFolder()
{
    QFETCH(Kind, kind);
    QFETCH(bool, givenFolder);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    QVERIFY(QDir().mkpath(documents));
    QVERIFY(QDir().mkpath(movies));
    // An empty folder means no default, so the first dialog starts in Documents.
    Dialog service(givenFolder ? movies : QString());

    ask(service, kind);

    const QString folder = givenFolder ? movies : documents;
    QCOMPARE(mChooser->startedIn.value(0), kind == Kind::Save ? folder + "/out.mp3" : folder);
}

void TestDialogChooser::messageDialog_data()
{
    QTest::addColumn<QVariantList>("buttons");
    QTest::addColumn<int>("defaultIndex");
    QTest::addColumn<int>("escapeIndex");
    QTest::addColumn<QString>("click");
    QTest::addColumn<QString>("defaultButton");
    QTest::addColumn<QString>("escapeButton");
    QTest::addColumn<int>("result");

    // defaultIndex and escapeIndex pick the box's default and escape buttons, and the result is
    // the index of the button clicked. When nothing is clicked the result is -1. Indexes outside
    // 0..2, or an empty button list, set neither button.
    QTest::newRow("default clicked") << threeButtons() << 0 << 1 << "default" << "Convert"
                                     << "Keep" << 0;
    QTest::newRow("escape clicked") << threeButtons() << 0 << 2 << "escape" << "Convert"
                                    << "Delete" << 2;
    QTest::newRow("nothing clicked") << threeButtons() << 1 << 1 << "" << "Keep" << "Keep"
                                     << -1;
    QTest::newRow("indexes out of range set nothing")
        << threeButtons() << -1 << 3 << "" << "<none>" << "<none>" << -1;
    QTest::newRow("no buttons") << QVariantList() << 0 << 0 << "" << "<none>" << "<none>" << -1;
}

void TestDialogChooser::messageDialog()
{
    QFETCH(QVariantList, buttons);
    QFETCH(int, defaultIndex);
    QFETCH(int, escapeIndex);
    QFETCH(QString, click);
    QFETCH(QString, defaultButton);
    QFETCH(QString, escapeButton);
    QFETCH(int, result);
    QString seenDefault;
    QString seenEscape;
    QString seenTitle;
    // Runs with the box the service built; clicking one of its buttons here supplies the answer.
    mChooser->onMessageBox = [&](QMessageBox &box) {
        seenDefault = textOf(box.defaultButton());
        seenEscape = textOf(box.escapeButton());
        seenTitle = box.windowTitle();
        if (click == "default")
            box.defaultButton()->click();
        else if (click == "escape")
            box.escapeButton()->click();
    };
    Dialog service;

    const int answer = service.showMessageDialog("Replace the file?", Dialog::QuestionIcon,
                                                 QString(), buttons, defaultIndex, escapeIndex);

    QCOMPARE(answer, result);
    QCOMPARE(seenDefault, defaultButton);
    QCOMPARE(seenEscape, escapeButton);
    // An empty title argument makes the box use the application name.
    QCOMPARE(seenTitle, QCoreApplication::applicationName());
}

void TestDialogChooser::realMessageBoxIsAnswered()
{
    // With no chooser the service shows a real QMessageBox. The timer finds it as the active modal
    // widget and clicks Keep, which has index 1.
    DialogChooser::install(nullptr);
    QString shownText;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        shownText = box->text();
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == "Keep")
                button->click();
        }
    });
    poll.start(10);
    Dialog service;

    const int answer = service.showMessageDialog("Keep the original?", Dialog::WarningIcon,
                                                 "Question", threeButtons());

    QCOMPARE(answer, 1);
    QCOMPARE(shownText, QString("Keep the original?"));
}

void TestDialogChooser::quitApplication_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("exitCode");

    // A null body shows no main window, while an empty body shows one without dialogCanClose. A
    // refusal keeps the loop running until the guard exits it with 7.
    QTest::newRow("no main window quits") << QString() << 0;
    QTest::newRow("main window without the question quits") << "" << 0;
    QTest::newRow("refusing main window stays")
        << "function dialogCanClose() { probe.note(\"asked\"); return false }" << 7;
    QTest::newRow("consenting main window quits")
        << "function dialogCanClose() { probe.note(\"asked\"); return true }" << 0;
}

void TestDialogChooser::quitApplication()
{
    QFETCH(QString, body);
    QFETCH(int, exitCode);
    mProbe->notes.clear();
    mProbe->window.clear();
    Dialog service;
    // isNull, not isEmpty, tells the first two rows apart.
    if (!body.isNull())
        service.showDialog(writeView(body), Dialog::MainWindow);

    QCOMPARE(runQuitApplication(), exitCode);

    QCOMPARE(mProbe->notes.contains("asked"), body.contains("asked"));
    delete mProbe->window;
}

QTEST_MAIN(TestDialogChooser)
#include "tst_dialogchooser.moc"
