/*
 * Checks that ListSaver leaves the newest snapshot on disk. Each row hands over a growing list
 * once or forty times in a row, then either flushes or destroys the saver. The stored file is then
 * read back through ConvertedList and its titles compared. Setting the application name gives the
 * test settings and a data folder of its own.
 */
#include "application/convertedlist/listsaver.h"

#include "application/convertedlist/convertedlist.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using ViewModel::ListSaver;
using ViewModel::SavedItem;

class TestListSaver : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void newestSnapshotIsWritten_data();
    void newestSnapshotIsWritten();

private:
    QTemporaryDir mDir;
};

void TestListSaver::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("QuillsoftTest"));
    QCoreApplication::setApplicationName(QStringLiteral("ListSaver"));
    QVERIFY(mDir.isValid());
}

void TestListSaver::newestSnapshotIsWritten_data()
{
    QTest::addColumn<int>("snapshots");
    QTest::addColumn<bool>("destroyInsteadOfFlush");

    QTest::newRow("one, flushed") << 1 << false;
    QTest::newRow("many in a row, flushed") << 40 << false;
    QTest::newRow("many in a row, saver destroyed") << 40 << true;
}

// Snapshot n holds n items titled "0" .. "n-1": whichever write comes last, the file holds
// the newest snapshot once the saver is flushed or gone.
void TestListSaver::newestSnapshotIsWritten()
{
    QFETCH(int, snapshots);
    QFETCH(bool, destroyInsteadOfFlush);
    QVector<SavedItem> items;
    QStringList titles;
    auto saver = std::make_unique<ListSaver>();
    for (int n = 1; n <= snapshots; ++n) {
        const QString title = QString::number(n - 1);
        // Each item's output is a real file in the temporary folder.
        const QString output = mDir.filePath(title + QStringLiteral(".mp3"));
        QFile file(output);
        QVERIFY(file.open(QIODevice::WriteOnly));
        items.append(SavedItem{{}, title, output, 1000 * n, QStringLiteral("MP3")});
        titles << title;
        // items keeps growing after each hand-over; saveLater detaches its own buffer, so snapshot
        // n stays at n items.
        saver->saveLater(items);
    }
    // reset runs the destructor, which flushes before stopping the writer thread.
    if (destroyInsteadOfFlush)
        saver.reset();
    else
        saver->flush();

    QStringList written;
    const QString path = ViewModel::ConvertedList::storedPath();
    QVERIFY(!path.isEmpty());
    for (const auto &record : ViewModel::ConvertedList::read(path))
        written << record.title;
    // With 40 snapshots, titles holds "0" to "39"; if an older snapshot's write landed last, the
    // file would hold fewer titles and the comparison would fail.
    QCOMPARE(written, titles);
}

QTEST_MAIN(TestListSaver)
#include "tst_listsaver.moc"
