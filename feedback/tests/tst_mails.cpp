/*
 * Tests sendFeedback, askQuestion and reportProblem. Each opens one mailto link to the support
 * address: the subject names the kind of mail, and the body is the message followed by the
 * application name, version and operating system. A temporary config directory holding an empty
 * fedora-release file makes the platform read as fedora-64. When the desktop opens no mail link,
 * each helper opens the feedback site instead.
 */
#include "feedback/mails.h"

#include "base/platform.h"
#include "feedbacktesting.h"

#include <QDesktopServices>
#include <QtTest>

#include <functional>

using FeedbackTesting::PageCatcher;

namespace {

using Mail = std::function<void(const QString &subject, const QString &message)>;

} // namespace

// Registered so that the function type can be a QTest data column.
Q_DECLARE_METATYPE(Mail)

class TestMails : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void mail_data();
    void mail();
    void fallsBackToFeedbackSite_data();
    void fallsBackToFeedbackSite();

private:
    // Removed with the test object; it holds only the release file.
    QTemporaryDir mEtc;
};

void TestMails::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Quill Sonvex"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.1.0"));
    // An empty file of this name is enough for the body to report fedora-64.
    QVERIFY(QFile(mEtc.filePath("fedora-release")).open(QIODevice::WriteOnly));
    Base::Platform::setConfigDirectory(mEtc.path());
    FeedbackTesting::installTestLinks();
}

void TestMails::cleanupTestCase()
{
    // Points platform detection back at the system directory before mEtc is removed.
    Base::Platform::setConfigDirectory(QStringLiteral("/etc"));
}

void TestMails::mail_data()
{
    QTest::addColumn<Mail>("send");
    QTest::addColumn<QString>("subjectArgument");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("subject");

    // Every wrapper takes a subject and a message so that all three fit one column; only
    // reportProblem uses the subject.
    const Mail feedback = [](const QString &, const QString &m) { Feedback::sendFeedback(m); };
    const Mail question = [](const QString &, const QString &m) { Feedback::askQuestion(m); };
    const Mail problem = [](const QString &s, const QString &m) { Feedback::reportProblem(s, m); };

    QTest::newRow("support command: empty feedback") << feedback << "" << "" << "Feedback";
    // An empty subject keeps the prefix's trailing blank.
    QTest::newRow("problem keeps its blank") << problem << "" << "it broke" << "(Problem) ";
    QTest::newRow("problem with subject") << problem << "crash & burn" << "x" << "(Problem) crash & burn";
    // Characters that mean something in a query, or to QString::arg, must come back unchanged
    // after decoding.
    QTest::newRow("query characters stay text") << question << "" << "a&b=c#d+e %1 100%" << "Question";
    QTest::newRow("lines and UTF-8") << feedback << "" << "über\nzwei Zeilen\r\n" << "Feedback";
}

void TestMails::mail()
{
    QFETCH(Mail, send);
    QFETCH(QString, subjectArgument);
    QFETCH(QString, message);
    QFETCH(QString, subject);

    // Catches mail links and web links alike, so a fall-back to the site would show as a different
    // or second page.
    PageCatcher catcher({"mailto", "http", "https"});
    send(subjectArgument, message);

    QCOMPARE(catcher.pages.size(), 1);
    const QUrl link = catcher.pages.first();
    QCOMPARE(link.scheme(), QStringLiteral("mailto"));
    QCOMPARE(link.path(), QStringLiteral("support@quillsoft.test"));
    // A '#' in the message must stay in the body, not start a fragment.
    QVERIFY(link.fragment().isNull());

    const QUrlQuery query(link);
    // Only the subject and the body.
    QCOMPARE(query.queryItems().size(), 2);
    QCOMPARE(query.queryItemValue("subject", QUrl::FullyDecoded), subject);
    // FullyDecoded compares the text after percent-decoding, so the encoding of &, =, #, + and
    // non-ASCII text is checked by round trip.
    QCOMPARE(query.queryItemValue("body", QUrl::FullyDecoded),
             message
                 + "\n\nApplication Name: Quill Sonvex\nApplication Version: 2.1.0"
                   "\nOperating System: fedora-64");
}

void TestMails::fallsBackToFeedbackSite_data()
{
    QTest::addColumn<Mail>("send");
    QTest::newRow("feedback") << Mail([](auto, auto m) { Feedback::sendFeedback(m); });
    QTest::newRow("question") << Mail([](auto, auto m) { Feedback::askQuestion(m); });
    QTest::newRow("problem") << Mail([](auto s, auto m) { Feedback::reportProblem(s, m); });
}

void TestMails::fallsBackToFeedbackSite()
{
    QFETCH(Mail, send);

    // With its default schemes the catcher takes no mailto link, which the next check confirms.
    PageCatcher catcher;
    // The premise: this desktop takes no mail link.
    QVERIFY(!QDesktopServices::openUrl(QUrl("mailto:nobody@quillsoft.test")));

    send("s", "m");
    QCOMPARE(catcher.pages.size(), 1);
    // The same site for every kind of mail.
    QCOMPARE(catcher.pages.first().toString(),
             QStringLiteral("https://127.0.0.2:9/?source=sonvex&redirect-locale=de"));
}

QTEST_MAIN(TestMails)
#include "tst_mails.moc"
