/*
 * Checks NotifySelectionModel's range and whole-model selection on a plain QStringListModel.
 * Selecting from the current index to a target covers both ends in either direction, and no
 * current index selects nothing. selectAll then unselectAll leaves no selection, and selectAll on
 * an empty model emits no selectionChanged.
 */
#include "base/notifyselectionmodel.h"

#include <QStringListModel>
#include <QtTest>

class TestNotifySelectionModel : public QObject
{
    Q_OBJECT

private slots:
    void selectFromCurrent_data();
    void selectFromCurrent();
    void selectAndUnselectAll();
    void emptyModelSelectsNothing();
};

void TestNotifySelectionModel::selectFromCurrent_data()
{
    QTest::addColumn<int>("current"); // -1: none
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("selected");

    // Rows 1 to 3 give three rows and rows 3 back to 0 give four, since both ends are included.
    QTest::newRow("down from current") << 1 << 3 << 3;
    QTest::newRow("up from current") << 3 << 0 << 4;
    QTest::newRow("no current") << -1 << 3 << 0;
}

void TestNotifySelectionModel::selectFromCurrent()
{
    QFETCH(int, current);
    QFETCH(int, to);
    QFETCH(int, selected);

    QStringListModel model(QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                       QStringLiteral("d"), QStringLiteral("e")});
    Base::NotifySelectionModel selection(&model);
    if (current >= 0)
        selection.setCurrentIndex(model.index(current), QItemSelectionModel::NoUpdate);

    selection.selectFromCurrent(model.index(to),
                                QItemSelectionModel::SelectionFlags(Base::NotifySelectionModel::Select));

    QCOMPARE(selection.selectedRows().count(), selected);
}

void TestNotifySelectionModel::selectAndUnselectAll()
{
    QStringListModel model(QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    Base::NotifySelectionModel selection(&model);

    selection.selectAll();
    QCOMPARE(selection.selectedRows().count(), 3);

    selection.unselectAll();
    QVERIFY(!selection.hasSelection());
}

void TestNotifySelectionModel::emptyModelSelectsNothing()
{
    QStringListModel model;
    Base::NotifySelectionModel selection(&model);
    QSignalSpy spy(&selection, &QItemSelectionModel::selectionChanged);

    selection.selectAll();

    QCOMPARE(spy.count(), 0);
}

QTEST_GUILESS_MAIN(TestNotifySelectionModel)
#include "tst_notifyselectionmodel.moc"
