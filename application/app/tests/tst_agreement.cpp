/*
 * Tests Agreement::check end to end against a real dialog. Each test writes agreement files into
 * its own folder beside the executable or under a temporary second root. It then makes an Answerer
 * that polls for the modal dialog and answers it as a user would, and calls check. The answer can
 * only come from the timer while check's dialog runs its event loop. The tests compare check's
 * result, the stored "Agreement/eula_v1" key, the text the dialog showed and counts of log lines.
 */
#include "application/app/agreement.h"

#include "application/app/agreementview.h"
#include "gui/qmlsetup.h"
#include "gui/tests/realpointer.h"
#include "gui/tests/testlog.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QUuid>
#include <QtTest>

#include <functional>

namespace {

// With version 1 this kind gives the file names "eula" and "eula.txt" and the settings key
// "Agreement/eula_v1" that the tests expect.
const QString kind = QStringLiteral("eula");

void writeFile(const QString &path, const QByteArray &text)
{
    // The parent folders are made first, because the per-test folder does not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failing QVERIFY returns only from this helper; the test function goes on, and the failure
    // is still recorded.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Whether the text draws a caret at its cursor: the cursor's rectangle, on an empty line,
// holds pixels other than the background.
bool caretDrawn(QTextEdit *text)
{
    const QImage drawn = text->viewport()->grab().toImage();
    // The intersection keeps pixelColor inside the grabbed image when the cursor rectangle reaches
    // past the viewport.
    const QRect caret = text->cursorRect().intersected(drawn.rect());
    const QColor background = text->viewport()->palette().color(QPalette::Base);
    for (int y = caret.top(); y <= caret.bottom(); ++y) {
        for (int x = caret.left(); x <= caret.right(); ++x) {
            // Any non-background pixel counts, so the cursor must sit on an empty line; otherwise
            // glyphs would count as a caret.
            if (drawn.pixelColor(x, y) != background)
                return true;
        }
    }
    return false;
}

// Answers the agreement dialog once it is up, as a user would, and notes what it showed.
class Answerer : public QObject
{
public:
    // The timer starts at construction, so the Answerer must exist before check is called. It
    // polls every 20 ms.
    explicit Answerer(std::function<void(Agreement::AgreementView &)> answer)
        : mAnswer(std::move(answer))
    {
        connect(&mPoll, &QTimer::timeout, this, &Answerer::poll);
        mPoll.start(20);
    }

    // Set once the dialog is seen, and read by the test after check returns.
    bool shown = false;
    QString plainText;
    QString html;

private:
    void poll()
    {
        // Until the dialog is up, activeModalWidget is null or some other widget; qobject_cast
        // then yields null and the poll waits for the next tick.
        auto *view = qobject_cast<Agreement::AgreementView *>(QApplication::activeModalWidget());
        if (!view)
            return;
        // The timer is stopped before answering, so the answer runs only once even if the dialog
        // stays up.
        mPoll.stop();
        shown = true;
        // The text is captured before the answer runs, while the dialog still shows it.
        plainText = view->textEdit()->toPlainText();
        html = view->textEdit()->toHtml();
        mAnswer(*view);
    }

    std::function<void(Agreement::AgreementView &)> mAnswer;
    QTimer mPoll;
};

} // namespace

class TestAgreement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void answers_data();
    void answers();
    void secondClickOnAcceptReachesNothingBeneath_data();
    void secondClickOnAcceptReachesNothingBeneath();
    void acceptedBeforeAsksNothing();
    void textIsFound_data();
    void textIsFound();
    void noTextAsksNothing();
    void keyboardStartsOnAcceptAndTheTextShowsIt();

private:
    [[nodiscard]] QString besideExecutable(const QString &file) const;
    [[nodiscard]] QString inSecondRoot(const QString &file) const;

    // A new random name for each test, used both beside the executable and under the second root.
    QString mFolderName;
    // Resetting it in cleanup removes the temporary root with everything written under it.
    std::unique_ptr<QTemporaryDir> mSecondRoot;
};

void TestAgreement::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("QuillsoftTest"));
    QCoreApplication::setApplicationName(QStringLiteral("Agreement"));
    Base::Log::initialize({});
    // As the application's start does before it asks.
    Gui::Qml::initQml();
}

void TestAgreement::init()
{
    // Cleared so that an acceptance stored by an earlier test cannot make check skip the dialog.
    QSettings().clear();
    // A folder name of this test's own beside the executable, so runs never meet.
    mFolderName = QStringLiteral("agreement-test-") + QUuid::createUuid().toString(QUuid::Id128);
    mSecondRoot = std::make_unique<QTemporaryDir>();
}

void TestAgreement::cleanup()
{
    // Only this test's folder under "doc" is removed; the "doc" folder itself stays.
    QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/doc/") + mFolderName)
        .removeRecursively();
    mSecondRoot.reset();
}

QString TestAgreement::besideExecutable(const QString &file) const
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/doc/") + mFolderName
           + QLatin1Char('/') + file;
}

QString TestAgreement::inSecondRoot(const QString &file) const
{
    return mSecondRoot->path() + QLatin1Char('/') + mFolderName + QLatin1Char('/') + file;
}

void TestAgreement::answers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("accepted");

    // Return accepts as Accept does. Cancel, the close button and Escape all count as rejection.
    QTest::newRow("Accept") << "accept" << true;
    QTest::newRow("Return") << "return" << true;
    QTest::newRow("Cancel") << "cancel" << false;
    QTest::newRow("close button") << "close" << false;
    QTest::newRow("Escape") << "escape" << false;
}

void TestAgreement::answers()
{
    QFETCH(QString, answer);
    QFETCH(bool, accepted);
    writeFile(besideExecutable("eula.txt"), "Terms of this test.\n");
    // The log is shared by the whole run, so the counts taken before are compared with the counts
    // after.
    const int acceptedBefore = TestLog::linesContaining("Agreement accepted").size();
    const int rejectedBefore = TestLog::linesContaining("Agreement rejected").size();

    Answerer answerer([answer](Agreement::AgreementView &view) {
        if (answer == QLatin1String("accept"))
            view.acceptButton()->click();
        else if (answer == QLatin1String("return"))
            QTest::keyClick(&view, Qt::Key_Return);
        else if (answer == QLatin1String("cancel"))
            view.cancelButton()->click();
        else if (answer == QLatin1String("close"))
            view.close();
        else
            QTest::keyClick(&view, Qt::Key_Escape);
    });
    QCOMPARE(Agreement::check(mFolderName, kind, 1, mSecondRoot->path()), accepted);

    QVERIFY(answerer.shown);
    QCOMPARE(answerer.plainText, QStringLiteral("Terms of this test.\n"));
    // A missing key also reads false, so for rejection this row only proves that no true was
    // stored.
    QCOMPARE(QSettings().value(QStringLiteral("Agreement/eula_v1")).toBool(), accepted);
    // int(accepted) adds 1 to the accepted count and 0 to the rejected count, or the other way
    // round.
    QCOMPARE(TestLog::linesContaining("Agreement accepted").size(), acceptedBefore + int(accepted));
    QCOMPARE(TestLog::linesContaining("Agreement rejected").size(), rejectedBefore + int(!accepted));
}

void TestAgreement::secondClickOnAcceptReachesNothingBeneath_data()
{
    // Three gaps between the clicks, each row run as a separate test.
    QTest::addColumn<int>("gap"); // ms from the first click's release to the second press
    for (int gap : {100, 250, 400})
        QTest::addRow("%d ms", gap) << gap;
}

// A double click on Accept accepts; its second click reaches nothing of the window that comes
// to lie beneath the pointer once the dialog has gone.
void TestAgreement::secondClickOnAcceptReachesNothingBeneath()
{
    QFETCH(int, gap);
    writeFile(besideExecutable("eula.txt"), "Terms of this test.\n");
    PointerTesting::PressRecorder beneath;
    Answerer answerer([&beneath, gap](Agreement::AgreementView &view) {
        // A failing QVERIFY here returns only from the lambda; the test is still marked failed.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(PointerTesting::doubleClickOver(view, view.acceptButton(), gap, beneath));
    });
    QVERIFY(Agreement::check(mFolderName, kind, 1, mSecondRoot->path()));
    QVERIFY(answerer.shown);
    // No press may reach the window beneath, for any of the gaps.
    QCOMPARE(beneath.received, QStringList());
}

void TestAgreement::acceptedBeforeAsksNothing()
{
    writeFile(besideExecutable("eula.txt"), "Terms.\n");
    // Stands for an acceptance of version 1 from an earlier start.
    QSettings().setValue(QStringLiteral("Agreement/eula_v1"), true);
    // Every line mentioning the agreement is counted, so that check can be shown to log nothing
    // when it asks nothing.
    const int lines = TestLog::linesContaining("Agreement").size();

    {
        // This Answerer rejects, so a dialog shown by mistake would make check return false. The
        // block destroys it before the next check, so its timer cannot answer the second dialog.
        Answerer answerer([](auto &view) { view.reject(); });
        QVERIFY(Agreement::check(mFolderName, kind, 1, mSecondRoot->path()));
        QVERIFY(!answerer.shown);
        QCOMPARE(TestLog::linesContaining("Agreement").size(), lines);
    }

    // A new version of the agreement asks again.
    Answerer again([](auto &view) { view.reject(); });
    // Version 2 looks for "eula_v2", which is not stored, so the dialog appears and the rejection
    // makes check return false.
    QVERIFY(!Agreement::check(mFolderName, kind, 2, mSecondRoot->path()));
    QVERIFY(again.shown);
}

void TestAgreement::textIsFound_data()
{
    // Each entry is split at its first '=', so the text after it may itself contain '='.
    QTest::addColumn<QStringList>("besideFiles"); // "name=text"
    QTest::addColumn<QStringList>("secondRootFiles");
    QTest::addColumn<QString>("shown");

    // These rows fix the search order: the folder beside the executable before the second root,
    // "eula.txt" before "eula", and a folder beside that holds no agreement is passed over.
    QTest::newRow("beside the executable beats the second root")
        << QStringList{"eula.txt=beside"} << QStringList{"eula.txt=root"} << "beside";
    QTest::newRow("second root when nothing is beside")
        << QStringList() << QStringList{"eula.txt=root"} << "root";
    QTest::newRow("an empty folder beside is passed over")
        << QStringList{"other.txt=other"} << QStringList{"eula=root plain"} << "root plain";
    QTest::newRow(".txt beats no extension")
        << QStringList{"eula=plain", "eula.txt=with txt"} << QStringList() << "with txt";
    QTest::newRow("no extension") << QStringList{"eula=plain"} << QStringList() << "plain";
    // The HTML is rendered, so the plain text shows "Bold terms" without its tags.
    QTest::newRow("HTML shows formatted")
        << QStringList{"eula.txt=<html><body><b>Bold</b> terms</body></html>"} << QStringList()
        << "Bold terms";
    QTest::newRow("text ends at a NUL byte")
        << QStringList{QStringLiteral("eula.txt=before%1after").arg(QChar(0))} << QStringList()
        << "before";
}

void TestAgreement::textIsFound()
{
    QFETCH(QStringList, besideFiles);
    QFETCH(QStringList, secondRootFiles);
    QFETCH(QString, shown);
    for (const QString &file : besideFiles)
        writeFile(besideExecutable(file.section('=', 0, 0)), file.section('=', 1).toUtf8());
    for (const QString &file : secondRootFiles)
        writeFile(inSecondRoot(file.section('=', 0, 0)), file.section('=', 1).toUtf8());

    // Accepts, so check returns true and the shown text can be compared.
    Answerer answerer([](auto &view) { view.acceptButton()->click(); });
    QVERIFY(Agreement::check(mFolderName, kind, 1, mSecondRoot->path()));
    QVERIFY(answerer.shown);
    QCOMPARE(answerer.plainText, shown);
}

void TestAgreement::noTextAsksNothing()
{
    // The only file is not an agreement, so check finds nothing, shows no dialog and still returns
    // true.
    writeFile(inSecondRoot("readme.txt"), "not the agreement");
    const int notFound = TestLog::linesContaining("Agreement not found").size();

    Answerer answerer([](auto &view) { view.reject(); });
    QVERIFY(Agreement::check(mFolderName, kind, 1, mSecondRoot->path()));
    QVERIFY(!answerer.shown);
    // Exactly one "Agreement not found" line is logged per check.
    QCOMPARE(TestLog::linesContaining("Agreement not found").size(), notFound + 1);
    // Nothing is stored: the search runs again at the next start.
    QVERIFY(!QSettings().contains(QStringLiteral("Agreement/eula_v1")));
}

void TestAgreement::keyboardStartsOnAcceptAndTheTextShowsIt()
{
    // The trailing empty line puts the end of the text on an empty line, where caretDrawn can see
    // the caret.
    writeFile(besideExecutable("eula.txt"), "Terms of this test.\n\n");
    QString startedOn;
    bool textReached = false;
    bool movedToEnd = false;
    bool caret = false;
    Answerer answerer([&](Agreement::AgreementView &view) {
        // The window must be active before focusWidget reports the dialog's focus.
        QVERIFY(QTest::qWaitForWindowActive(&view));
        const auto focused = [] { return QApplication::focusWidget(); };
        startedOn = focused() ? focused()->objectName() : QString();
        // Tab goes round: past the last button to the text.
        for (int i = 0; i < 3 && focused() != view.textEdit(); ++i)
            QTest::keyClick(focused(), Qt::Key_Tab);
        // At most three Tab presses are made; if the text is still not reached, textReached stays
        // false and the test fails.
        textReached = focused() == view.textEdit();
        // Ctrl+End moves the cursor to the end, onto the empty last line.
        QTest::keyClick(view.textEdit(), Qt::Key_End, Qt::ControlModifier);
        movedToEnd = view.textEdit()->textCursor().atEnd();
        caret = caretDrawn(view.textEdit());
        // Back to Accept, where Space answers.
        QTest::keyClick(view.textEdit(), Qt::Key_Backtab);
        // Space on the focused widget answers only if Backtab returned focus to Accept.
        QTest::keyClick(focused(), Qt::Key_Space);
        // When the dialog is still up, rejecting it lets check return false instead of leaving the
        // test waiting.
        if (view.isVisible())
            view.reject();
    });
    QVERIFY(Agreement::check(mFolderName, kind, 1, mSecondRoot->path()));
    QCOMPARE(startedOn, QStringLiteral("acceptButton"));
    QVERIFY(textReached);
    QVERIFY2(movedToEnd, "the arrows' keys do not move through the text");
    QVERIFY2(caret, "the text with the keyboard draws no caret");
}

QTEST_MAIN(TestAgreement)

#include "tst_agreement.moc"
