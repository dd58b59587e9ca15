/*
 * Checks NotifyListModel, a flat item model that shows a NotifyList one row per item. The model
 * turns list signals into row insertions, removals, moves and data changes. It also turns an
 * item's property-change reports into dataChanged for the role mapped from that property name,
 * using the order of the name list given to the constructor. A seeded random run under
 * QAbstractItemModelTester checks that the rows always match the list. Other tests cover the exact
 * row signals per operation and role mapping for reported names. They also check that removed
 * items are unwatched, that the model empties when its list is destroyed, and the role names and
 * flags.
 */
#include "base/notifylistmodel.h"

#include "base/notifylist.h"
#include "base/notifyobject.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QtTest>

#include <functional>

using Base::NotifyList;
using Base::NotifyListModel;
using Base::ObjectList;

namespace {

// Reports changes by name, as view-model items do.
class Reporting : public Base::NotifyObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title)
    Q_PROPERTY(int state READ state)
public:
    // The title is the object name, so each row's title role reads back the name it was created
    // with.
    QString title() const { return objectName(); }
    int state() const { return mState; }
    // Reports a change for any name, with the value QObject::property finds for it; an unknown
    // name, including one that differs only in case, gives an invalid value but is still reported.
    void report(const QString &name) { notifyPropertyChanged(name, property(name.toLatin1())); }

private:
    // Fixed at 7 so the role lookup test has a known value to read.
    int mState = 7;
};

// Reports changes through a notify signal.
class Signalling : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
public:
    QString title() const { return objectName(); }

signals:
    // Emitted by hand in the tests; the data change it causes arrives with an empty role list.
    void titleChanged();
};

NotifyList::Item item(const QString &name)
{
    // The Reporting pointer converts to the list's item type, so list items can later be cast back
    // with qobject_cast.
    auto result = QSharedPointer<Reporting>::create();
    result->setObjectName(name);
    return result;
}

ObjectList items(const QString &names)
{
    ObjectList result;
    for (const QString &name : names.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        result << item(name);
    return result;
}

using Operation = std::function<void(NotifyList &)>;

} // namespace

Q_DECLARE_METATYPE(Operation)

class TestNotifyListModel : public QObject
{
    Q_OBJECT

private slots:
    void randomOperationsKeepModelConsistent();
    void rowSignals_data();
    void rowSignals();
    void itemChanges_data();
    void itemChanges();
    void removedItemIsNoLongerWatched();
    void listGoneShowsNoRows();
    void rolesAndFlags();
};

void TestNotifyListModel::randomOperationsKeepModelConsistent()
{
    NotifyList list;
    list.append(items(QStringLiteral("a b c")));
    NotifyListModel model(&list, {QStringLiteral("title")});
    // The tester checks the model's invariants on each signal it sends and fails the test through
    // QtTest.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // A fixed seed makes the sequence of operations repeatable from run to run.
    QRandomGenerator random(20240611);
    // Indexes run one past either end, so out-of-range calls are part of the mix.
    auto index = [&] { return random.bounded(-1, list.count() + 2); };
    int serial = 0;
    // Numbered names keep every new item distinct.
    auto fresh = [&] { return item(QString::number(++serial)); };

    for (int step = 0; step < 600; ++step) {
        // bounded's upper limit is exclusive, so with three items index() yields -1 to 4. Cases 8
        // and 9 both remove, which gives removals twice the weight of any other operation. Case 10
        // clears only once in twenty draws.
        switch (random.bounded(11)) {
        case 0: list.insert(index(), fresh()); break;
        case 1: list.append(fresh()); break;
        case 2: list.append(ObjectList{fresh(), fresh()}); break;
        case 3: list.prepend(fresh()); break;
        case 4: list.prepend(ObjectList{fresh(), fresh()}); break;
        case 5: list.replace(index(), fresh()); break;
        case 6: list.swap(index(), index()); break;
        case 7: list.move(index(), index()); break;
        case 8: list.removeAt(index()); break;
        case 9: list.removeAt(index()); break;
        case 10:
            if (random.bounded(20) == 0)
                list.clear();
            break;
        }
        // After every step the rows must match the list one for one, object by object.
        QCOMPARE(model.rowCount(), list.count());
        for (int row = 0; row < list.count(); ++row) {
            QCOMPARE(model.index(row).data(NotifyListModel::ObjectRole).value<QObject *>(),
                     list.at(row).data());
        }
    }
}

void TestNotifyListModel::rowSignals_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QList<int>>("moved"); // source first, source last, destination
    QTest::addColumn<QList<int>>("changedRows");
    QTest::addColumn<QList<int>>("inserted");
    QTest::addColumn<QList<int>>("removed");

    // Moving row 1 to index 3 is announced with destination 4, because Qt's move signals count the
    // destination in positions before the move. Moving up gives the target itself.
    QTest::newRow("move down") << Operation([](NotifyList &l) { l.move(1, 3); })
                               << QList<int>{1, 1, 4} << QList<int>{} << QList<int>{}
                               << QList<int>{};
    QTest::newRow("move up") << Operation([](NotifyList &l) { l.move(3, 1); })
                             << QList<int>{3, 3, 1} << QList<int>{} << QList<int>{}
                             << QList<int>{};
    // A swap comes as two single-row data changes rather than as a move.
    QTest::newRow("swap") << Operation([](NotifyList &l) { l.swap(0, 2); }) << QList<int>{}
                          << QList<int>{0, 2} << QList<int>{} << QList<int>{};
    // Replace changes row 1 in place instead of removing and inserting.
    QTest::newRow("replace") << Operation([](NotifyList &l) { l.replace(1, item("x")); })
                             << QList<int>{} << QList<int>{1} << QList<int>{} << QList<int>{};
    // Two items appended to five rows are inserted as one range, rows 5 to 6.
    QTest::newRow("append two") << Operation([](NotifyList &l) { l.append(items("x y")); })
                                << QList<int>{} << QList<int>{} << QList<int>{5, 6}
                                << QList<int>{};
    QTest::newRow("remove") << Operation([](NotifyList &l) { l.removeAt(4); }) << QList<int>{}
                            << QList<int>{} << QList<int>{} << QList<int>{4, 4};
}

void TestNotifyListModel::rowSignals()
{
    QFETCH(Operation, operation);
    QFETCH(QList<int>, moved);
    QFETCH(QList<int>, changedRows);
    QFETCH(QList<int>, inserted);
    QFETCH(QList<int>, removed);

    NotifyList list;
    list.append(items(QStringLiteral("a b c d e")));
    // An empty name list is enough here, since only row signals are observed.
    NotifyListModel model(&list, {});
    QList<int> movedSeen, changedSeen, insertedSeen, removedSeen;
    connect(&model, &QAbstractItemModel::rowsAboutToBeMoved, this,
            [&](const QModelIndex &, int first, int last, const QModelIndex &, int destination) {
                movedSeen << first << last << destination;
            });
    connect(&model, &QAbstractItemModel::dataChanged, this,
            [&](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QVector<int> &roles) {
                // Each data change covers one row and lists no roles, which in Qt means every role
                // of that row may have changed.
                QCOMPARE(topLeft.row(), bottomRight.row());
                QVERIFY(roles.isEmpty());
                changedSeen << topLeft.row();
            });
    connect(&model, &QAbstractItemModel::rowsInserted, this,
            [&](const QModelIndex &, int first, int last) { insertedSeen << first << last; });
    connect(&model, &QAbstractItemModel::rowsRemoved, this,
            [&](const QModelIndex &, int first, int last) { removedSeen << first << last; });

    operation(list);

    QCOMPARE(movedSeen, moved);
    QCOMPARE(changedSeen, changedRows);
    QCOMPARE(insertedSeen, inserted);
    QCOMPARE(removedSeen, removed);
}

void TestNotifyListModel::itemChanges_data()
{
    QTest::addColumn<QStringList>("propertyNames");
    QTest::addColumn<QString>("changed");
    QTest::addColumn<QList<int>>("roles"); // empty: no dataChanged

    // Roles follow the order of the name list, starting right after ObjectRole; so state, listed
    // second, maps to titleRole + 1.
    const int titleRole = NotifyListModel::ObjectRole + 1;
    QTest::newRow("state listed second")
        << QStringList{QStringLiteral("title"), QStringLiteral("state")}
        << QStringLiteral("state") << QList<int>{titleRole + 1};
    QTest::newRow("title listed first")
        << QStringList{QStringLiteral("title"), QStringLiteral("state")}
        << QStringLiteral("title") << QList<int>{titleRole};
    // A name missing from the model's list, a name matched only without case, and a model given no
    // names all produce no dataChanged.
    QTest::newRow("unlisted name") << QStringList{QStringLiteral("title")}
                                   << QStringLiteral("state") << QList<int>{};
    QTest::newRow("name differs in case") << QStringList{QStringLiteral("title")}
                                          << QStringLiteral("Title") << QList<int>{};
    QTest::newRow("model without names") << QStringList{} << QStringLiteral("title")
                                         << QList<int>{};
}

void TestNotifyListModel::itemChanges()
{
    QFETCH(QStringList, propertyNames);
    QFETCH(QString, changed);
    QFETCH(QList<int>, roles);

    NotifyList list;
    list.append(items(QStringLiteral("a b c")));
    NotifyListModel model(&list, propertyNames);
    QSignalSpy spy(&model, &QAbstractItemModel::dataChanged);

    // Row 1 reports the change; the list holds Reporting items, so the cast succeeds.
    qobject_cast<Reporting *>(list.at(1).data())->report(changed);

    if (roles.isEmpty()) {
        QCOMPARE(spy.count(), 0);
        return;
    }
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy[0][0].toModelIndex().row(), 1);
    QCOMPARE(spy[0][1].toModelIndex().row(), 1);
    // The role list must hold exactly the one role mapped from the reported name.
    QCOMPARE(spy[0][2].value<QVector<int>>().toList(), roles);
}

void TestNotifyListModel::removedItemIsNoLongerWatched()
{
    NotifyList list;
    auto watched = QSharedPointer<Signalling>::create();
    auto removed = QSharedPointer<Signalling>::create();
    // removed sits at row 0 and watched at row 1; after the removal watched becomes row 0.
    list.append(ObjectList{removed, watched});
    NotifyListModel model(&list, {QStringLiteral("title")});
    QSignalSpy spy(&model, &QAbstractItemModel::dataChanged);

    list.removeAt(0);
    // A signal from the removed object must no longer reach the model.
    emit removed->titleChanged();
    QCOMPARE(spy.count(), 0);

    emit watched->titleChanged();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy[0][0].toModelIndex().row(), 0);
    // The notify signal carries no property name, and the change arrives with an empty role list.
    QVERIFY(spy[0][2].value<QVector<int>>().isEmpty());
}

void TestNotifyListModel::listGoneShowsNoRows()
{
    auto list = std::make_unique<NotifyList>();
    list->append(items(QStringLiteral("a b")));
    NotifyListModel model(list.get(), {QStringLiteral("title")});
    // The index is taken while the list exists, so it can still be queried after the list is gone.
    const QModelIndex first = model.index(0);
    QCOMPARE(first.data(NotifyListModel::ObjectRole + 1).toString(), QStringLiteral("a"));

    list.reset();

    // With its list destroyed the model shows no rows and returns an invalid value even for the
    // old index.
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.data(first, NotifyListModel::ObjectRole).isValid());
}

void TestNotifyListModel::rolesAndFlags()
{
    NotifyList list;
    list.append(items(QStringLiteral("a")));
    NotifyListModel model(&list, {QStringLiteral("title"), QStringLiteral("state")});

    // ObjectRole is 257 here, and the listed names take the next numbers in order.
    const QHash<int, QByteArray> expected{
        {257, "object"}, {258, "title"}, {259, "state"}};
    QCOMPARE(model.roleNames(), expected);
    // Role 259 reads state through its property, giving the default 7; role 260 has no name and
    // yields an invalid value.
    QCOMPARE(model.index(0).data(259).toInt(), 7);
    QVERIFY(!model.index(0).data(260).isValid());
    // An invalid index has no flags, and a valid row has no children, as in a flat list.
    QCOMPARE(model.flags({}), Qt::NoItemFlags);
    QVERIFY(model.flags(model.index(0)).testFlag(Qt::ItemIsEnabled));
    QVERIFY(model.flags(model.index(0)).testFlag(Qt::ItemIsSelectable));
    QCOMPARE(model.rowCount(model.index(0)), 0);
}

QTEST_GUILESS_MAIN(TestNotifyListModel)
#include "tst_notifylistmodel.moc"
