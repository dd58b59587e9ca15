/*
 * Tests MediaFilter as a filtering view over a NotifyListModel that wraps a NotifyList of restored
 * MediaItems. The checks are that a phrase keeps only items whose title contains it in any letter
 * case, that the output path is ignored, that setting an unchanged phrase emits nothing, and that
 * rowOf maps an object to its filtered row. init rebuilds the temporary folder, list, model and
 * filter before every test row and fills the list with three items. visibleTitles reads each
 * filtered row back to its MediaItem through ObjectRole.
 */
#include "application/mediafilter.h"

#include "application/mediaitem.h"
#include "base/notifylist.h"
#include "base/notifylistmodel.h"

#include <QDomDocument>
#include <QTemporaryDir>
#include <QtTest>

using ViewModel::MediaFilter;
using ViewModel::MediaItem;

class TestMediaFilter : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void phraseMatchesTitlesOnly_data();
    void phraseMatchesTitlesOnly();
    void samePhraseEmitsNothing();
    void rowOfFollowsThePhrase_data();
    void rowOfFollowsThePhrase();

private:
    // A finished item with `title` whose output file lives at `outputName`.
    void addItem(const QString &title, const QString &outputName);
    [[nodiscard]] QStringList visibleTitles() const;

    std::unique_ptr<QTemporaryDir> mDir;
    std::unique_ptr<Base::NotifyList> mList;
    std::unique_ptr<Base::NotifyListModel> mModel;
    std::unique_ptr<MediaFilter> mFilter;
};

void TestMediaFilter::init()
{
    // The filter is destroyed before the model it reads, and the model before the list it wraps is
    // replaced, so none of them is left pointing at a freed object.
    mFilter.reset();
    mModel.reset();
    mDir = std::make_unique<QTemporaryDir>();
    mList = std::make_unique<Base::NotifyList>();
    mModel = std::make_unique<Base::NotifyListModel>(mList.get(), QStringList());
    mFilter = std::make_unique<MediaFilter>();
    mFilter->setSourceModel(mModel.get());

    addItem(QStringLiteral("XabcX"), QStringLiteral("one.mp3"));
    addItem(QStringLiteral("ABC"), QStringLiteral("two.mp3"));
    // The third item's output file name contains "abc" but its title does not, so the filter must
    // not match on paths.
    addItem(QStringLiteral("other"), QStringLiteral("abc.mp3")); // abc in the path only
}

void TestMediaFilter::addItem(const QString &title, const QString &outputName)
{
    const QString path = mDir->filePath(outputName);
    // The empty file exists only so that load succeeds, because loading an item whose output file
    // is missing fails.
    QFile(path).open(QIODevice::WriteOnly);
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("Item"));
    element.setAttribute(QStringLiteral("title"), title);
    element.setAttribute(QStringLiteral("outputPath"), path);
    auto item = MediaItem::createRestored({});
    QVERIFY(item->load(document, element));
    mList->append(item);
}

QStringList TestMediaFilter::visibleTitles() const
{
    QStringList titles;
    for (int row = 0; row < mFilter->rowCount(); ++row) {
        auto *item = qobject_cast<MediaItem *>(
            mFilter->index(row, 0).data(Base::NotifyListModel::ObjectRole).value<QObject *>());
        titles << item->title();
    }
    return titles;
}

void TestMediaFilter::phraseMatchesTitlesOnly_data()
{
    QTest::addColumn<QString>("phrase");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("empty shows all") << "" << QStringList{"XabcX", "ABC", "other"};
    QTest::newRow("any case, titles only") << "abc" << QStringList{"XabcX", "ABC"};
    // An upper-case phrase found inside a lower-case title.
    QTest::newRow("inner text") << "THE" << QStringList{"other"};
    QTest::newRow("nothing") << "zzz" << QStringList{};
}

void TestMediaFilter::phraseMatchesTitlesOnly()
{
    QFETCH(QString, phrase);
    QFETCH(QStringList, expected);
    // Going through a phrase that hides everything first means each row reaches its own phrase by
    // a real change, so rows must come back, not merely stay as initialised.
    mFilter->setFilterPhrase(QStringLiteral("zzz"));
    mFilter->setFilterPhrase(phrase);
    QCOMPARE(visibleTitles(), expected);
}

void TestMediaFilter::samePhraseEmitsNothing()
{
    QSignalSpy phrases(mFilter.get(), &MediaFilter::filterPhraseChanged);
    mFilter->setFilterPhrase(QStringLiteral("abc"));
    QCOMPARE(phrases.count(), 1);

    // After a repeated phrase the view must not reorder, remove or insert anything.
    QSignalSpy resets(mFilter.get(), &QAbstractItemModel::layoutChanged);
    QSignalSpy removals(mFilter.get(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserts(mFilter.get(), &QAbstractItemModel::rowsInserted);
    mFilter->setFilterPhrase(QStringLiteral("abc"));
    QCOMPARE(phrases.count(), 1);
    QCOMPARE(resets.count() + removals.count() + inserts.count(), 0);
    QCOMPARE(visibleTitles(), (QStringList{"XabcX", "ABC"}));
}

void TestMediaFilter::rowOfFollowsThePhrase_data()
{
    QTest::addColumn<QString>("phrase");
    QTest::addColumn<int>("listIndex");
    QTest::addColumn<int>("row");

    QTest::newRow("unfiltered") << "" << 2 << 2;
    // Only the item at list index 2 survives "other", so it moves up to filtered row 0.
    QTest::newRow("rows above filtered out") << "other" << 2 << 0;
    // Index 2 is titled "other", so "abc" hides it and rowOf gives -1.
    QTest::newRow("filtered out") << "abc" << 2 << -1;
    QTest::newRow("not in the list") << "" << -1 << -1;
}

void TestMediaFilter::rowOfFollowsThePhrase()
{
    QFETCH(QString, phrase);
    QFETCH(int, listIndex);
    QFETCH(int, row);
    mFilter->setFilterPhrase(phrase);
    // The stranger is never appended to the list, and it lives for the whole row so the pointer
    // stays valid through the comparison.
    const auto stranger = MediaItem::createRestored({});
    QObject *item = listIndex < 0 ? stranger.data() : mList->at(listIndex).data();
    QCOMPARE(mFilter->rowOf(item), row);
}

QTEST_MAIN(TestMediaFilter)
#include "tst_mediafilter.moc"
