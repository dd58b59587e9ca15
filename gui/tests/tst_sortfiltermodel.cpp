/*
 * Exercises SortFilterModel over a NotifyListModel of five clip objects: which rows its switch
 * filters let through, the order its sorters give, which signals each change sends and what reset
 * restores. A Fixture wires a NotifyList, a NotifyListModel over it and the proxy over that model,
 * then adds two switch filters and two sorters. rows() reads the visible order back as one string
 * of clip names. Each test builds its own Fixture or model, so no state passes between tests.
 */
#include "gui/sortfiltermodel.h"

#include "base/notifylist.h"
#include "base/notifylistmodel.h"
#include "gui/filterproxies.h"
#include "gui/sorter.h"
#include "gui/switchfilter.h"

#include <QtTest>

using Gui::SortFilterModel;
using Gui::Sorter;
using Gui::SwitchFilter;

namespace {

// Each clip is a bare QObject. The filter and sorter lambdas read only its name and the dynamic
// properties "seconds" and "audio".
QSharedPointer<QObject> clip(const QString &name, int seconds, bool audio)
{
    auto item = QSharedPointer<QObject>::create();
    item->setObjectName(name);
    item->setProperty("seconds", seconds);
    item->setProperty("audio", audio);
    return item;
}

// Five clips in source order, three of them with sound.
struct Fixture
{
    // Members are built in declaration order, list before model before proxy, so taking &list here
    // is valid. They are destroyed in reverse, the proxy first.
    Fixture()
        : model(&list, {})
    {
        // The source order b d a e c, with lengths 30 10 50 20 40, is neither name order nor
        // length order, so any sorter's effect shows in rows().
        list.append(clip("b", 30, true));
        list.append(clip("d", 10, false));
        list.append(clip("a", 50, true));
        list.append(clip("e", 20, true));
        list.append(clip("c", 40, false));
        proxy.setSourceModel(&model);

        // The third argument gives the filter the parameter key "sound", which filtersAndSorters
        // checks through parameters().
        withSound = QSharedPointer<SwitchFilter>::create(
            "With sound", [](QObject *row) { return row->property("audio").toBool(); },
            "sound");
        longOnes = QSharedPointer<SwitchFilter>::create(
            "Longer than 25 s", [](QObject *row) { return row->property("seconds").toInt() > 25; });
        proxy.addFilter(withSound);
        proxy.addFilter(longOnes);
        // The trailing 1 is the key that selectedSortKey() reports once this sorter is selected,
        // as freshModelHasNothingToReset checks after reset.
        proxy.addSorter(QSharedPointer<Sorter>::create(
            "By name", [](QObject *l, QObject *r) { return l->objectName() < r->objectName(); },
            1));
        proxy.addSorter(QSharedPointer<Sorter>::create(
            "By length",
            [](QObject *l, QObject *r) {
                return l->property("seconds").toInt() < r->property("seconds").toInt();
            }));
    }

    // Joins the names of the proxy's rows in proxy order, read through ObjectRole; "bae" means
    // rows b, a, e.
    QString rows() const
    {
        QString names;
        for (int row = 0; row < proxy.rowCount(); ++row)
            names += proxy.index(row, 0)
                         .data(Base::NotifyListModel::ObjectRole)
                         .value<QObject *>()
                         ->objectName();
        return names;
    }

    Base::NotifyList list;
    Base::NotifyListModel model;
    SortFilterModel proxy;
    QSharedPointer<SwitchFilter> withSound;
    QSharedPointer<SwitchFilter> longOnes;
};

} // namespace

class TestSortFilterModel : public QObject
{
    Q_OBJECT

private slots:
    void freshModelHasNothingToReset();
    void filtersAndSorters_data();
    void filtersAndSorters();
    void addingSignalsTheCounts();
    void filterListsSplitSwitchesFromOthers();
};

// An empty model has no sorter and reports index -1. On the fixture, reset() selects sorter 0,
// whose key is 1, and leaves nothing further to reset.
void TestSortFilterModel::freshModelHasNothingToReset()
{
    SortFilterModel model;
    QVERIFY(!model.resetAvailable());
    QCOMPARE(model.selectedSorterIndex(), -1);

    Fixture fixture;
    QVERIFY(!fixture.proxy.resetAvailable());
    fixture.proxy.reset();
    QCOMPARE(fixture.proxy.selectedSorterIndex(), 0);
    QVERIFY(!fixture.proxy.resetAvailable());
    QCOMPARE(fixture.proxy.selectedSortKey(), 1);
}

void TestSortFilterModel::filtersAndSorters_data()
{
    QTest::addColumn<bool>("sound");
    QTest::addColumn<bool>("longer");
    QTest::addColumn<int>("sorter");
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<bool>("resetAvailable");

    // Traced from the fixture: sound keeps b, a, e; adding the 25 s bound keeps b(30) and a(50);
    // by length gives d10 e20 b30 c40 a50, so "debca"; sound by length gives "eba". The first
    // sorter ascending with no filter is the state reset() produces, so resetAvailable is false
    // there.
    QTest::newRow("nothing chosen keeps the source") << false << false << -1
                                                     << int(Qt::AscendingOrder) << "bdaec" << false;
    QTest::newRow("sound only") << true << false << -1 << int(Qt::AscendingOrder) << "bae" << true;
    QTest::newRow("both filters") << true << true << -1 << int(Qt::AscendingOrder) << "ba" << true;
    QTest::newRow("first sorter") << false << false << 0 << int(Qt::AscendingOrder) << "abcde"
                                  << false;
    QTest::newRow("second sorter") << false << false << 1 << int(Qt::AscendingOrder) << "debca"
                                   << true;
    QTest::newRow("descending names") << false << false << 0 << int(Qt::DescendingOrder)
                                      << "edcba" << true;
    QTest::newRow("sound by length") << true << false << 1 << int(Qt::AscendingOrder) << "eba"
                                     << true;
}

void TestSortFilterModel::filtersAndSorters()
{
    QFETCH(bool, sound);
    QFETCH(bool, longer);
    QFETCH(int, sorter);
    QFETCH(int, order);
    QFETCH(QString, rows);
    QFETCH(bool, resetAvailable);
    Fixture fixture;
    QSignalSpy changed(&fixture.proxy, &SortFilterModel::filtersChanged);

    fixture.withSound->setEnabled(sound);
    fixture.longOnes->setEnabled(longer);
    fixture.proxy.setSelectedSorterIndex(sorter);
    fixture.proxy.setSortOrder(Qt::SortOrder(order));

    QCOMPARE(fixture.rows(), rows);
    QCOMPARE(fixture.proxy.resetAvailable(), resetAvailable);
    QCOMPARE(fixture.proxy.filtersEnabledCount(), int(sound) + int(longer));
    // One signal per enabled filter, one for choosing a sorter and one for descending order. For
    // "sound by length" that is 1 + 0 + 1 + 0 = 2. Choosing sorter -1 is expected to send none.
    const int expectedSignals = int(sound) + int(longer) + (sorter >= 0 ? 1 : 0)
                                + (order == Qt::DescendingOrder ? 1 : 0);
    QCOMPARE(changed.count(), expectedSignals);
    QCOMPARE(fixture.withSound->parameters(),
             (Gui::Filter::Parameters{{"sound", sound ? "true" : "false"}}));

    // Whatever the row set, reset turns both filters off and restores name order.
    fixture.proxy.reset();
    QCOMPARE(fixture.rows(), QString("abcde"));
    QVERIFY(!fixture.proxy.resetAvailable());
}

// Adding one filter and one sorter sends each count signal once. The sorter, made without a key,
// leaves selectedSortKey() at -1.
void TestSortFilterModel::addingSignalsTheCounts()
{
    SortFilterModel model;
    QSignalSpy filters(&model, &SortFilterModel::filtersCountChanged);
    QSignalSpy sorters(&model, &SortFilterModel::sortersCountChanged);

    model.addFilter(QSharedPointer<SwitchFilter>::create("f", [](QObject *) { return true; }));
    model.addSorter(QSharedPointer<Sorter>::create("s", [](QObject *, QObject *) { return false; }));

    QCOMPARE(filters.count(), 1);
    QCOMPARE(sorters.count(), 1);
    QCOMPARE(model.filtersCount(), 1);
    QCOMPARE(model.sortersCount(), 1);
    QCOMPARE(model.selectedSortKey(), -1);
}

namespace {

// A filter kind other than the on/off switch.
class RangeFilter : public Gui::Filter
{
public:
    using Filter::Filter;
    // The test relies on the "rangefilter" type putting this filter in advancedFilters() rather
    // than filters(). It reports itself disabled and accepts every row.
    QString type() const override { return "rangefilter"; }
    bool isEnabled() const override { return false; }
    bool accepts(QObject *) const override { return true; }
    void reset() override {}
    Parameters parameters() const override { return {}; }
};

} // namespace

// The switch filter is listed alone in filters(). The other kind is found in advancedFilters() by
// its name property, "range", as given to its constructor.
void TestSortFilterModel::filterListsSplitSwitchesFromOthers()
{
    SortFilterModel model;
    model.addFilter(QSharedPointer<SwitchFilter>::create("on/off", [](QObject *) { return true; }));
    model.addFilter(QSharedPointer<RangeFilter>::create("range", QString()));

    QCOMPARE(model.filters()->rowCount(), 1);
    QCOMPARE(model.advancedFilters()->rowCount(), 1);
    QCOMPARE(model.advancedFilters()
                 ->index(0, 0)
                 .data(Base::NotifyListModel::ObjectRole)
                 .value<QObject *>()
                 ->property("name")
                 .toString(),
             QString("range"));
}

QTEST_GUILESS_MAIN(TestSortFilterModel)
#include "tst_sortfiltermodel.moc"
