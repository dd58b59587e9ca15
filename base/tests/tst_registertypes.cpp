#include "base/registertypes.h"

#include <QtTest>

// This program references nothing of the library but registerTypes, as an application's
// start-up does: it shows that registration does not hang on objects the linker may drop.
class TestRegisterTypes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void typesAreKnownByNameAfterRegistration_data();
    void typesAreKnownByNameAfterRegistration();
};

void TestRegisterTypes::initTestCase()
{
    // Nothing registers behind the application's back.
    QCOMPARE(QMetaType::type("Base::ListChangedSignalArgs"), int(QMetaType::UnknownType));
}

void TestRegisterTypes::typesAreKnownByNameAfterRegistration_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("enumeration");

    QTest::newRow("binding mode") << QByteArray("Base::PropertyBinding::Mode") << true;
    QTest::newRow("list record") << QByteArray("Base::ListChangedSignalArgs") << false;
    QTest::newRow("list action") << QByteArray("Base::ListChangedSignalArgs::Action") << true;
    QTest::newRow("architecture") << QByteArray("Base::Platform::Architecture") << true;
    QTest::newRow("windows version") << QByteArray("Base::Platform::WindowsVersion") << true;
    QTest::newRow("property record") << QByteArray("Base::PropertyChangedSignalArgs") << false;
    QTest::newRow("record") << QByteArray("Base::SignalArgs") << false;
    QTest::newRow("model role") << QByteArray("Base::NotifyListModel::Role") << true;
    QTest::newRow("selection flags")
        << QByteArray("Base::NotifySelectionModel::NotifySelectionFlags") << true;
}

void TestRegisterTypes::typesAreKnownByNameAfterRegistration()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, enumeration);

    // Each row registers again: later calls must be harmless.
    Base::registerTypes();

    const int id = QMetaType::type(name.constData());
    QVERIFY2(id != QMetaType::UnknownType, name.constData());
    QCOMPARE(bool(QMetaType::typeFlags(id) & QMetaType::IsEnumeration), enumeration);
    // A record must be constructible by name, as queued connections do.
    void *value = QMetaType::create(id);
    QVERIFY(value);
    QMetaType::destroy(id, value);
}

QTEST_GUILESS_MAIN(TestRegisterTypes)
#include "tst_registertypes.moc"
