#include "application/listsaver.h"

#include "application/convertedlist.h"
#include "application/mediaitem.h"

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
        const QString output = mDir.filePath(title + QStringLiteral(".mp3"));
        QFile file(output);
        QVERIFY(file.open(QIODevice::WriteOnly));
        items.append(SavedItem{{}, title, output, 1000 * n, QStringLiteral("MP3")});
        titles << title;
        saver->saveLater(items);
    }
    if (destroyInsteadOfFlush)
        saver.reset();
    else
        saver->flush();

    QStringList restored;
    for (const auto &item : ViewModel::ConvertedList::load({}))
        restored << item->title();
    QCOMPARE(restored, titles);
}

QTEST_MAIN(TestListSaver)
#include "tst_listsaver.moc"
