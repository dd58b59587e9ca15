/*
 * Tests ListModelWithIndex, a list of variants with a selected index. In each table row the model
 * starts at some index, a SignalLog is attached, exactly one change is made, and the test compares
 * the index, the value and the exact order of the signals. The rows cover out-of-range and
 * unchanged indices, which are ignored; -1 as no choice, with an invalid value; and list
 * replacements that move the index.
 */
#include "gui/listmodelwithindex.h"

#include <QtTest>

using Gui::ListModelWithIndex;

namespace {

// Every signal of the model in the order it arrived, indexChanged with its argument.
class SignalLog : public QObject
{
public:
    // Each lambda appends a tag. The indexChanged tag carries the previous index, so rows can
    // expect entries such as "index(2)".
    explicit SignalLog(ListModelWithIndex &model)
    {
        connect(&model, &ListModelWithIndex::indexChanged, this,
                [this](int previous) { events << QStringLiteral("index(%1)").arg(previous); });
        connect(&model, &ListModelWithIndex::listChanged, this, [this] { events << "list"; });
        connect(&model, &ListModelWithIndex::variantListChanged, this,
                [this] { events << "variantList"; });
        connect(&model, &ListModelWithIndex::valueChanged, this, [this] { events << "value"; });
    }

    QStringList events;
};

// Three entries, so 0 to 2 are the valid indices and 3 (the size) is out of range.
const QVariantList kThree{"mp3", "m4a", "ogg"};

} // namespace

class TestListModelWithIndex : public QObject
{
    Q_OBJECT

private slots:
    void setIndex_data();
    void setIndex();
    void setVariantList_data();
    void setVariantList();
    void listShowsEachElementAsText();
};

void TestListModelWithIndex::setIndex_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QVariant>("value");

    // The rows expect both -2 (below -1) and 3 (the size) to be dropped without any signal,
    // leaving the index at 1.
    QTest::newRow("-2 ignored") << 1 << -2 << 1 << QStringList() << QVariant("m4a");
    QTest::newRow("size ignored") << 1 << 3 << 1 << QStringList() << QVariant("m4a");
    QTest::newRow("same index ignored") << 1 << 1 << 1 << QStringList() << QVariant("m4a");
    // Going to -1 gives an invalid value, and indexChanged reports the old index, which is 2.
    QTest::newRow("-1 from 2") << 2 << -1 << -1 << QStringList{"index(2)", "value"} << QVariant();
    QTest::newRow("first choice") << -1 << 0 << 0 << QStringList{"index(-1)", "value"}
                                  << QVariant("mp3");
    QTest::newRow("last element") << 0 << 2 << 2 << QStringList{"index(0)", "value"}
                                  << QVariant("ogg");
}

void TestListModelWithIndex::setIndex()
{
    QFETCH(int, start);
    QFETCH(int, asked);
    QFETCH(int, index);
    QFETCH(QStringList, events);
    QFETCH(QVariant, value);

    ListModelWithIndex model(kThree);
    // A fresh model has no choice until setIndex is called.
    QCOMPARE(model.index(), -1);
    model.setIndex(start);
    // The log is attached only after the starting index is set, so the signals from that setup are
    // not recorded.
    SignalLog log(model);

    model.setIndex(asked);

    QCOMPARE(model.index(), index);
    QCOMPARE(log.events, events);
    QCOMPARE(model.value(), value);
}

void TestListModelWithIndex::setVariantList_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QVariantList>("replacement");
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("events");

    // Replacing the list with an equal one causes no signal at all.
    QTest::newRow("equal list") << 2 << kThree << 2 << QStringList();
    // Index 2 does not exist in a two-element list, so the rows expect list and variantList first,
    // then the index falling back to 0 with index(2) and value.
    QTest::newRow("shorter list at index 2")
        << 2 << QVariantList{"wav", "flac"} << 0
        << QStringList{"list", "variantList", "index(2)", "value"};
    // An empty list leaves nothing to select, so the index goes to -1.
    QTest::newRow("emptied") << 1 << QVariantList() << -1
                             << QStringList{"list", "variantList", "index(1)", "value"};
    // Index 0 is still valid in the new list, so only the list signals fire.
    QTest::newRow("replaced at index 0 keeps the index quiet")
        << 0 << QVariantList{"wav"} << 0 << QStringList{"list", "variantList"};
    // Filling the list from no choice selects element 0.
    QTest::newRow("filled from no choice") << -1 << QVariantList{"wav"} << 0
                                           << QStringList{"list", "variantList", "index(-1)",
                                                          "value"};
}

void TestListModelWithIndex::setVariantList()
{
    QFETCH(int, start);
    QFETCH(QVariantList, replacement);
    QFETCH(int, index);
    QFETCH(QStringList, events);

    ListModelWithIndex model(kThree);
    model.setIndex(start);
    SignalLog log(model);

    model.setVariantList(replacement);

    QCOMPARE(model.index(), index);
    QCOMPARE(log.events, events);
    QCOMPARE(model.variantList(), replacement);
}

void TestListModelWithIndex::listShowsEachElementAsText()
{
    ListModelWithIndex model({QVariant(12), QVariant("x"), QVariant::fromValue(QPoint(1, 2)),
                              QVariant()});

    // A number and a string read as text. A QPoint and an invalid variant both show as empty
    // strings.
    QCOMPARE(model.list(), (QStringList{"12", "x", "", ""}));
    // A new model selects nothing, so its value is invalid.
    QCOMPARE(model.value(), QVariant());
}

QTEST_GUILESS_MAIN(TestListModelWithIndex)
#include "tst_listmodelwithindex.moc"
