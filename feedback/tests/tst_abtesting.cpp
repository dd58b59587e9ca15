/*
 * Checks the A/B grouping in ABTesting: an id, either given directly or drawn and kept in
 * QSettings, is split into equal bands, one band per group of a named experiment. Before each test
 * the settings are cleared and the helper is reset. Each test then calls initialize before adding
 * experiments and reads back a group index or name. The tests cover band edges, the stored id
 * surviving a fresh start, stored text that is not a number, and replacing and removing
 * experiments.
 */
#include "feedback/abtesting.h"

#include <QSettings>
#include <QtTest>

using Feedback::ABTesting;

namespace {

// Settings key under which the drawn id is kept; the tests read and write it directly to see what
// initialize stores.
const QString idKey = QStringLiteral("AB Tesing/id");

// Its name matches the string used in the group test, so the pointer overload of groupName is
// expected to give the same answer as the lookup by name.
class ButtonColour : public Feedback::ABExperiment
{
    Q_OBJECT
public:
    QString name() const override { return QStringLiteral("button colour"); }
};

// Builds the names g0 up to g(count-1); a count of 0 gives an empty list, which the no-groups row
// uses.
QStringList groups(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("g%1").arg(i);
    return names;
}

} // namespace

class TestABTesting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void group_data();
    void group();
    void givenIdLeavesSettingsAlone();
    void drawnIdIsStoredAndReadBack();
    void storedTextThatIsNoNumberReadsAsZero();
    void experimentsReplaceAndRemove();
};

void TestABTesting::initTestCase()
{
    // Default-constructed QSettings take their store from these names, so every test reads and
    // writes one store kept apart for the tests.
    QCoreApplication::setOrganizationName(QStringLiteral("QuillsoftTest"));
    QCoreApplication::setApplicationName(QStringLiteral("FeedbackABTesting"));
}

void TestABTesting::init()
{
    // Clearing the store and resetting the helper before each test keeps an id stored or drawn by
    // one test from deciding the groups of the next.
    QSettings().clear();
    ABTesting::resetForTesting();
}

void TestABTesting::group_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("expected");
    // The expected values match bands 2147483647 / count wide, rounded down: 1073741823 for two
    // groups and 715827882 for three. So 1431655764 is exactly two bands and 1431655763 is one id
    // short of that. Ids whose quotient reaches count, such as 2147483646 for three groups, are
    // expected in the last group.
    QTest::newRow("1 group, top id") << 1 << 2147483647 << 0;
    QTest::newRow("1 group, zero") << 1 << 0 << 0;
    QTest::newRow("2 groups, last of the first band") << 2 << 1073741822 << 0;
    QTest::newRow("2 groups, first of the second band") << 2 << 1073741823 << 1;
    QTest::newRow("2 groups, top id clamped") << 2 << 2147483647 << 1;
    QTest::newRow("3 groups, start of the last band") << 3 << 1431655764 << 2;
    QTest::newRow("3 groups, 2147483646 clamped") << 3 << 2147483646 << 2;
    QTest::newRow("3 groups, top id clamped") << 3 << 2147483647 << 2;
    QTest::newRow("3 groups, end of the middle band") << 3 << 1431655763 << 1;
    // An experiment without groups is expected to give index -1 and an empty name.
    QTest::newRow("no groups") << 0 << 5 << -1;
}

void TestABTesting::group()
{
    QFETCH(int, count);
    QFETCH(int, id);
    QFETCH(int, expected);

    ABTesting::initialize(id);
    ABTesting::addExperiment(QStringLiteral("button colour"), groups(count));

    QCOMPARE(ABTesting::group(QStringLiteral("button colour")), expected);
    // For the -1 row the expected name is empty; otherwise it is taken from the same list passed
    // to addExperiment.
    const QString name = expected < 0 ? QString() : groups(count).value(expected);
    QCOMPARE(ABTesting::groupName(QStringLiteral("button colour")), name);
    ButtonColour experiment;
    QCOMPARE(ABTesting::groupName(&experiment), name);
}

void TestABTesting::givenIdLeavesSettingsAlone()
{
    // An id passed in is used as it is and, as checked here, is not written to the settings.
    ABTesting::initialize(7);
    QVERIFY(!QSettings().contains(idKey));

    QSettings().setValue(idKey, 2000000000u);
    ABTesting::initialize(7);
    ABTesting::addExperiment(QStringLiteral("e"), groups(2));
    // With id 7 the experiment lands in group 0 although the stored 2000000000 would give group 1,
    // so the given id wins and the store stays untouched.
    QCOMPARE(ABTesting::group(QStringLiteral("e")), 0);
    QCOMPARE(QSettings().value(idKey).toUInt(), 2000000000u);

    // A later -1 reads the stored value again.
    ABTesting::initialize(-1);
    // The experiment added earlier is still known after initialize runs again, and 2000000000 lies
    // at or above 1073741823, the start of the second band.
    QCOMPARE(ABTesting::group(QStringLiteral("e")), 1);
}

void TestABTesting::drawnIdIsStoredAndReadBack()
{
    ABTesting::initialize(-1);
    QVERIFY(QSettings().contains(idKey));
    bool ok = false;
    const uint stored = QSettings().value(idKey).toUInt(&ok);
    QVERIFY(ok);
    // A drawn id stays within the non-negative int range, so it can be used as an int id.
    QVERIFY(stored <= 2147483647u);

    // The group of a fine split pins the id in use to the stored one.
    const int count = 65536;
    ABTesting::addExperiment(QStringLiteral("fine"), groups(count));
    const int before = ABTesting::group(QStringLiteral("fine"));
    // With 65536 groups each band is only 32767 ids wide, so a matching group leaves little room
    // for any id other than the stored one.
    QCOMPARE(before, ABTesting::groupOf(int(stored), count));

    // Next run: a fresh object reads the same id back and stores nothing new.
    ABTesting::resetForTesting();
    ABTesting::initialize(-1);
    ABTesting::addExperiment(QStringLiteral("fine"), groups(count));
    QCOMPARE(ABTesting::group(QStringLiteral("fine")), before);
    QCOMPARE(QSettings().value(idKey).toUInt(), stored);
}

void TestABTesting::storedTextThatIsNoNumberReadsAsZero()
{
    QSettings().setValue(idKey, QStringLiteral("abc"));
    ABTesting::initialize(-1);
    ABTesting::addExperiment(QStringLiteral("e"), groups(2));
    // Text that toUInt cannot read counts as id 0, which falls in group 0, and initialize leaves
    // the text in place instead of drawing and storing a new id.
    QCOMPARE(ABTesting::group(QStringLiteral("e")), 0);
    QCOMPARE(QSettings().value(idKey).toString(), QStringLiteral("abc"));
}

void TestABTesting::experimentsReplaceAndRemove()
{
    // The top id falls in the last group of any split, so the expected names below show which
    // group list is in force.
    ABTesting::initialize(2147483647);
    QCOMPARE(ABTesting::group(QStringLiteral("e")), -1);
    QCOMPARE(ABTesting::groupName(QStringLiteral("e")), QString());

    ABTesting::addExperiment(QStringLiteral("e"), {"a", "b"});
    // Adding under an existing name replaces the groups: the top id now gives z, the last of
    // three, instead of b.
    ABTesting::addExperiment(QStringLiteral("e"), {"x", "y", "z"});
    QCOMPARE(ABTesting::groupName(QStringLiteral("e")), QStringLiteral("z"));

    // Removing a name that was never added changes nothing.
    ABTesting::removeExperiment(QStringLiteral("unknown"));
    QCOMPARE(ABTesting::groupName(QStringLiteral("e")), QStringLiteral("z"));

    ABTesting::removeExperiment(QStringLiteral("e"));
    QCOMPARE(ABTesting::group(QStringLiteral("e")), -1);
    QVERIFY(ABTesting::groupName(QStringLiteral("e")).isEmpty());
}

QTEST_GUILESS_MAIN(TestABTesting)
#include "tst_abtesting.moc"
