/*
 * Tests the record of where each version of an application is installed. The record is kept in the
 * QuillsoftTest/ApplicationDirectories settings under keys of the form
 * application/version/Directory. save records the running program's directory under its name and
 * version, load lists one application's records, and installedApplications picks the newest
 * version whose directory exists. init clears that store before each test.
 */
#include "feedback/applicationdirectories.h"

#include <QSettings>
#include <QtTest>

namespace Directories = Feedback::ApplicationDirectories;
using Directories::Entry;

namespace {

// How a recorded version's folder looks when asked.
enum class Folder { Present, Deleted, EmptyText };

// One table row: a version and how its recorded folder appears when looked up.
struct Recorded
{
    QString version;
    Folder folder;
};

} // namespace

// Lets QList<Recorded> serve as a QTest data column.
Q_DECLARE_METATYPE(QList<Recorded>)

class TestApplicationDirectories : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void saveKeepsOtherVersionsAndApplications();
    void installed_data();
    void installed();
};

void TestApplicationDirectories::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("QuillsoftTest"));
    QCoreApplication::setApplicationName(QStringLiteral("Sonvex"));
}

void TestApplicationDirectories::init()
{
    QSettings("QuillsoftTest", "ApplicationDirectories").clear();
}

void TestApplicationDirectories::saveKeepsOtherVersionsAndApplications()
{
    {
        // The store object ends with the block, writing its values out before save and load run.
        QSettings store("QuillsoftTest", "ApplicationDirectories");
        store.setValue("Sonvex/1.0/Directory", "/opt/old");
        store.setValue("Sonvex/2.0/Directory", "/opt/stale");
        store.setValue("Other/2.0/Directory", "/opt/other");
    }
    QCoreApplication::setApplicationVersion("2.0");
    Directories::save();
    // Saving twice adds no second entry, and the stale 2.0 folder is replaced by this program's
    // directory.
    Directories::save();

    const QString here = QCoreApplication::applicationDirPath();
    QCOMPARE(Directories::load("Sonvex"),
             (QList<Entry>{{"1.0", "/opt/old"}, {"2.0", here}}));
    QCOMPARE(Directories::load("Other"), (QList<Entry>{{"2.0", "/opt/other"}}));
    // A lowercase name finds nothing.
    QCOMPARE(Directories::load("sonvex"), QList<Entry>{});
}

void TestApplicationDirectories::installed_data()
{
    QTest::addColumn<QList<Recorded>>("recorded");
    QTest::addColumn<QString>("expected"); // null: no entry

    using F = Folder;
    // Versions compare by number part by part, so 3.0.10 beats 3.0.9 in either order.
    QTest::newRow("3.0.10 over 3.0.9")
        << QList<Recorded>{{"3.0.9", F::Present}, {"3.0.10", F::Present}} << "3.0.10";
    QTest::newRow("3.0.10 over 3.0.9, other order")
        << QList<Recorded>{{"3.0.10", F::Present}, {"3.0.9", F::Present}} << "3.0.10";
    QTest::newRow("deleted newest skipped")
        << QList<Recorded>{{"3.0.9", F::Present}, {"3.0.10", F::Deleted}} << "3.0.9";
    QTest::newRow("empty folder text skipped")
        << QList<Recorded>{{"3.0.9", F::Present}, {"4.0", F::EmptyText}} << "3.0.9";
    QTest::newRow("all deleted") << QList<Recorded>{{"1.0", F::Deleted}, {"2.0", F::Deleted}}
                                 << QString();
    // With both 1.0 and 1.0.0 present, the row expects 1.0.
    QTest::newRow("equal versions: first listed")
        << QList<Recorded>{{"1.0", F::Present}, {"1.0.0", F::Present}} << "1.0";
    QTest::newRow("nothing recorded") << QList<Recorded>{} << QString();
}

void TestApplicationDirectories::installed()
{
    QFETCH(QList<Recorded>, recorded);
    QFETCH(QString, expected);

    QTemporaryDir root;
    {
        QSettings store("QuillsoftTest", "ApplicationDirectories");
        for (const Recorded &entry : recorded) {
            QString folder;
            if (entry.folder != Folder::EmptyText) {
                // Deleted gets a path under root that is never made, and EmptyText records an
                // empty string.
                folder = root.filePath(entry.version);
                if (entry.folder == Folder::Present)
                    QVERIFY(QDir().mkpath(folder));
            }
            store.setValue("Sonvex/" + entry.version + "/Directory", folder);
        }
    }

    const std::optional<Entry> found = Directories::installedApplications("Sonvex");
    if (expected.isNull()) {
        QVERIFY(!found);
        return;
    }
    QVERIFY(found);
    QCOMPARE(found->version, expected);
    QCOMPARE(found->directory, root.filePath(expected));
}

QTEST_GUILESS_MAIN(TestApplicationDirectories)
#include "tst_applicationdirectories.moc"
