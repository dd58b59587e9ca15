/*
 * Checks NotifyList, a list of shared QObject items that sends listAboutToBeChanged before each
 * change and listChanged after it. Every mutating call is run on a small named list. The test then
 * checks the final names, and that either exactly one pair of signals came with matching arguments
 * or no signal came at all. Each receiver records what it saw of the list when it ran, which pins
 * down the order of signal and change. Further tests cover erase's returned position, indexOf and
 * at lookups, and how long the list keeps items alive.
 */
#include "base/notifylist.h"

#include <QtTest>

#include <functional>

using Base::ListChangedSignalArgs;
using Base::NotifyList;
using Base::ObjectList;

namespace {

using Items = QHash<QString, NotifyList::Item>;
using Operation = std::function<void(NotifyList &, const Items &)>;

// Joins object names with single spaces, so a list compares as one string such as "a b c"; an
// empty list gives an empty string, matching the blank expectations in the data rows.
QString names(const ObjectList &items)
{
    QStringList result;
    for (const auto &item : items)
        result << item->objectName();
    return result.join(QLatin1Char(' '));
}

QString names(const NotifyList &list)
{
    // Copies the list's range into an ObjectList so the same joiner serves both the list and the
    // item lists carried by signal arguments.
    return names(ObjectList(list.begin(), list.end()));
}

// What one signal carried, and what its receivers saw of the list.
struct Record
{
    ListChangedSignalArgs args;
    // Names in the list at the moment the receiver ran, which shows whether the signal came before
    // or after the change.
    QString listSeen;
};

} // namespace

Q_DECLARE_METATYPE(Operation)

class TestNotifyList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void operations_data();
    void operations();
    void eraseReturnsFollowingPosition();
    void lookups();
    void listSharesOwnership();

private:
    // Named items shared by the test functions and rebuilt by init, so each function starts with
    // fresh objects held only here.
    Items mItems;
};

void TestNotifyList::init()
{
    // Qt Test calls init before each test function; clearing first drops the previous function's
    // items before fresh ones with the same names are made.
    mItems.clear();
    for (const char *name : {"a", "b", "c", "d", "e", "x", "y"}) {
        auto item = NotifyList::Item::create();
        item->setObjectName(QLatin1String(name));
        mItems.insert(item->objectName(), item);
    }
}

void TestNotifyList::operations_data()
{
    // The rows encode what the arguments say per action. Add leaves the old side at -1 and empty,
    // and Remove does the same to the new side. Replace gives both sides at the one index. Swap
    // gives the item now at the second index as new and the item now at the first index as old.
    // Move names the same item at both ends. Reset gives -1 on both sides with the whole former
    // content as old items.
    QTest::addColumn<QString>("initial");
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("action"); // 0: no signal at all
    QTest::addColumn<int>("newStart");
    QTest::addColumn<QString>("newItems");
    QTest::addColumn<int>("oldStart");
    QTest::addColumn<QString>("oldItems");
    QTest::addColumn<QString>("result");

    // Some calls change nothing and emit nothing: indexes past the count or negative, an empty
    // append or prepend, swapping or moving an item onto itself, erase(end()) and clearing an
    // empty list. Inserting exactly at the count is accepted and appends.
    const int none = 0;
    // newRow returns a reference; taking its address lets each row below chain its columns with
    // *row(...) <<.
    auto row = [](const char *name) { return &QTest::newRow(name); };
    *row("insert middle") << "a b c" << Operation([](NotifyList &l, const Items &i) { l.insert(1, i["x"]); })
        << int(ListChangedSignalArgs::Add) << 1 << "x" << -1 << "" << "a x b c";
    *row("insert at count") << "a b c" << Operation([](NotifyList &l, const Items &i) { l.insert(3, i["x"]); })
        << int(ListChangedSignalArgs::Add) << 3 << "x" << -1 << "" << "a b c x";
    *row("insert past count") << "a b c" << Operation([](NotifyList &l, const Items &i) { l.insert(4, i["x"]); })
        << none << -1 << "" << -1 << "" << "a b c";
    *row("insert negative") << "a b c" << Operation([](NotifyList &l, const Items &i) { l.insert(-1, i["x"]); })
        << none << -1 << "" << -1 << "" << "a b c";
    *row("append item") << "a b c" << Operation([](NotifyList &l, const Items &i) { l.append(i["x"]); })
        << int(ListChangedSignalArgs::Add) << 3 << "x" << -1 << "" << "a b c x";
    *row("append items") << "a b c" << Operation([](NotifyList &l, const Items &i) { l.append(ObjectList{i["x"], i["y"]}); })
        << int(ListChangedSignalArgs::Add) << 3 << "x y" << -1 << "" << "a b c x y";
    *row("append no items") << "a b c" << Operation([](NotifyList &l, const Items &) { l.append(ObjectList{}); })
        << none << -1 << "" << -1 << "" << "a b c";
    *row("prepend item") << "a b c" << Operation([](NotifyList &l, const Items &i) { l.prepend(i["x"]); })
        << int(ListChangedSignalArgs::Add) << 0 << "x" << -1 << "" << "x a b c";
    *row("prepend items") << "a b c" << Operation([](NotifyList &l, const Items &i) { l.prepend(ObjectList{i["x"], i["y"]}); })
        << int(ListChangedSignalArgs::Add) << 0 << "x y" << -1 << "" << "x y a b c";
    *row("prepend no items") << "a b c" << Operation([](NotifyList &l, const Items &) { l.prepend(ObjectList{}); })
        << none << -1 << "" << -1 << "" << "a b c";
    *row("replace") << "a b c" << Operation([](NotifyList &l, const Items &i) { l.replace(1, i["x"]); })
        << int(ListChangedSignalArgs::Replace) << 1 << "x" << 1 << "b" << "a x c";
    *row("replace past end") << "a b c" << Operation([](NotifyList &l, const Items &i) { l.replace(3, i["x"]); })
        << none << -1 << "" << -1 << "" << "a b c";
    *row("swap") << "a b c" << Operation([](NotifyList &l, const Items &) { l.swap(0, 2); })
        << int(ListChangedSignalArgs::Swap) << 2 << "a" << 0 << "c" << "c b a";
    *row("swap with itself") << "a b c" << Operation([](NotifyList &l, const Items &) { l.swap(1, 1); })
        << none << -1 << "" << -1 << "" << "a b c";
    *row("swap past end") << "a b c" << Operation([](NotifyList &l, const Items &) { l.swap(0, 3); })
        << none << -1 << "" << -1 << "" << "a b c";
    *row("move down") << "a b c d e" << Operation([](NotifyList &l, const Items &) { l.move(1, 3); })
        << int(ListChangedSignalArgs::Move) << 3 << "b" << 1 << "b" << "a c d b e";
    *row("move up") << "a b c d e" << Operation([](NotifyList &l, const Items &) { l.move(3, 1); })
        << int(ListChangedSignalArgs::Move) << 1 << "d" << 3 << "d" << "a d b c e";
    *row("move in place") << "a b c d e" << Operation([](NotifyList &l, const Items &) { l.move(2, 2); })
        << none << -1 << "" << -1 << "" << "a b c d e";
    *row("move past end") << "a b c d e" << Operation([](NotifyList &l, const Items &) { l.move(0, 5); })
        << none << -1 << "" << -1 << "" << "a b c d e";
    *row("move from negative") << "a b c d e" << Operation([](NotifyList &l, const Items &) { l.move(-1, 2); })
        << none << -1 << "" << -1 << "" << "a b c d e";
    *row("removeAt") << "a b c" << Operation([](NotifyList &l, const Items &) { l.removeAt(1); })
        << int(ListChangedSignalArgs::Remove) << -1 << "" << 1 << "b" << "a c";
    *row("removeAt past end") << "a b c" << Operation([](NotifyList &l, const Items &) { l.removeAt(3); })
        << none << -1 << "" << -1 << "" << "a b c";
    *row("removeAt negative") << "a b c" << Operation([](NotifyList &l, const Items &) { l.removeAt(-1); })
        << none << -1 << "" << -1 << "" << "a b c";
    *row("erase") << "a b c" << Operation([](NotifyList &l, const Items &) { l.erase(l.begin() + 2); })
        << int(ListChangedSignalArgs::Remove) << -1 << "" << 2 << "c" << "a b";
    *row("erase end") << "a b c" << Operation([](NotifyList &l, const Items &) { l.erase(l.end()); })
        << none << -1 << "" << -1 << "" << "a b c";
    *row("clear") << "a b c" << Operation([](NotifyList &l, const Items &) { l.clear(); })
        << int(ListChangedSignalArgs::Reset) << -1 << "" << -1 << "a b c" << "";
    *row("clear empty") << "" << Operation([](NotifyList &l, const Items &) { l.clear(); })
        << none << -1 << "" << -1 << "" << "";
}

void TestNotifyList::operations()
{
    QFETCH(QString, initial);
    QFETCH(Operation, operation);
    QFETCH(int, action);
    QFETCH(int, newStart);
    QFETCH(QString, newItems);
    QFETCH(int, oldStart);
    QFETCH(QString, oldItems);
    QFETCH(QString, result);

    NotifyList list;
    // SkipEmptyParts turns the empty initial string of the "clear empty" row into an empty list
    // rather than one blank name.
    for (const QString &name : initial.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        list.append(mItems[name]);
    QVector<Record> before;
    QVector<Record> after;
    // Connected only after the list is filled, so the setup appends are not recorded.
    connect(&list, &NotifyList::listAboutToBeChanged, this,
            [&](const ListChangedSignalArgs &args) { before.append({args, names(list)}); });
    connect(&list, &NotifyList::listChanged, this,
            [&](const ListChangedSignalArgs &args) { after.append({args, names(list)}); });

    // The lambdas receive mItems so rows can add the shared x and y items by name.
    operation(list, mItems);

    QCOMPARE(names(list), result);
    if (action == 0) {
        QVERIFY(before.isEmpty());
        QVERIFY(after.isEmpty());
        return;
    }
    QCOMPARE(before.size(), 1);
    QCOMPARE(after.size(), 1);
    // The before receiver must still see the initial content and the after receiver the final
    // content, which proves each signal came on its own side of the change.
    QCOMPARE(before[0].listSeen, initial);
    QCOMPARE(after[0].listSeen, result);
    // Both signals must carry equal arguments, so a receiver can learn the full change from either
    // one.
    for (const Record &record : {before[0], after[0]}) {
        QCOMPARE(record.args.sender(), &list);
        QCOMPARE(int(record.args.action()), action);
        QCOMPARE(record.args.newStartingIndex(), newStart);
        QCOMPARE(names(record.args.newItems()), newItems);
        QCOMPARE(record.args.oldStartingIndex(), oldStart);
        QCOMPARE(names(record.args.oldItems()), oldItems);
    }
}

void TestNotifyList::eraseReturnsFollowingPosition()
{
    NotifyList list;
    list.append(ObjectList{mItems["a"], mItems["b"], mItems["c"]});

    // erase returns the position after the removed item, here c; erasing the item that is then
    // last returns end().
    const auto next = list.erase(list.begin() + 1);

    QCOMPARE((*next)->objectName(), QStringLiteral("c"));
    const auto last = list.erase(list.begin() + 1);
    QVERIFY(last == list.end());
    QCOMPARE(names(list), QStringLiteral("a"));
}

void TestNotifyList::lookups()
{
    NotifyList list;
    // a appears twice so indexOf's start position can be checked: from 1 it skips the first a and
    // finds the second at 2, and from 2 or 3 it finds nothing.
    list.append(ObjectList{mItems["a"], mItems["b"], mItems["a"]});

    QCOMPARE(list.indexOf(mItems["a"]), 0);
    // The raw pointer from data() is matched as well as the shared item.
    QCOMPARE(list.indexOf(mItems["a"].data(), 1), 2);
    QCOMPARE(list.indexOf(mItems["b"], 2), -1);
    QCOMPARE(list.indexOf(mItems["a"], 3), -1);
    QCOMPARE(list.indexOf(mItems["x"]), -1);
    QCOMPARE(list.at(1), mItems["b"]);
    // at returns a null item for an index past the end or a negative one.
    QVERIFY(list.at(3).isNull());
    QVERIFY(list.at(-1).isNull());
}

void TestNotifyList::listSharesOwnership()
{
    auto list = std::make_unique<NotifyList>();
    QWeakPointer<QObject> removed = mItems["a"];
    QWeakPointer<QObject> kept = mItems["b"];
    list->append(ObjectList{mItems["a"], mItems["b"]});
    // After this clear the list holds the only strong references, so the weak pointers show when
    // the list lets go of each item.
    mItems.clear();

    // Removing a drops its last reference at once, while b stays alive until the list itself is
    // destroyed.
    list->removeAt(0);
    QVERIFY(removed.isNull());
    QVERIFY(!kept.isNull());

    list.reset();
    QVERIFY(kept.isNull());
}

QTEST_GUILESS_MAIN(TestNotifyList)
#include "tst_notifylist.moc"
