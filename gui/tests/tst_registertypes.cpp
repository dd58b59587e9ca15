/*
 * Tests that Gui::registerTypes makes the vantel.gui, vantel.base and vantel.mvvm QML modules
 * usable from one engine shared by every test. Uncreatable types must fail with their message,
 * creatable types must build as the expected C++ class, and singletons must resolve. The listed
 * C++ type names must also be known to the meta-type system. Registration happens once in
 * initTestCase, before any component is compiled.
 */
#include "gui/registertypes.h"

#include "gui/comboboxitemdata.h"
#include "gui/globalcursorshape.h"
#include "gui/translator.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

#include <memory>

class TestRegisterTypes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void uncreatableTypesSayWhy_data();
    void uncreatableTypesSayWhy();
    void creatableTypes_data();
    void creatableTypes();
    void singletons();
    void metaTypeNames_data();
    void metaTypeNames();
    void comboBoxEntryReadsAsItsText();

private:
    QQmlEngine mEngine;
};

void TestRegisterTypes::initTestCase()
{
    QCoreApplication::setOrganizationName("VantelTest");
    QCoreApplication::setApplicationName("RegisterTypesTest");
    Gui::registerTypes();
    // The second call runs registration again before any test depends on it.
    Gui::registerTypes();
}

void TestRegisterTypes::uncreatableTypesSayWhy_data()
{
    QTest::addColumn<QByteArray>("qml");
    QTest::addColumn<QString>("message");

    QTest::newRow("QAction") << QByteArray("import vantel.gui 1.0\nQAction {}")
                             << "Cant'create QAction!";
    QTest::newRow("QAction under 1.1") << QByteArray("import vantel.gui 1.1\nQAction {}")
                                       << "Cant'create QAction!";
    QTest::newRow("ListModelWithIndex")
        << QByteArray("import vantel.base 1.0\nListModelWithIndex {}")
        << "Cant'create ListModelWithIndex!";
}

void TestRegisterTypes::uncreatableTypesSayWhy()
{
    QFETCH(QByteArray, qml);
    QFETCH(QString, message);
    QQmlComponent component(&mEngine);

    component.setData(qml, QUrl());

    // setData already compiles the QML, so the uncreatable error shows without calling create().
    QVERIFY(component.isError());
    QVERIFY2(component.errorString().contains(message), qPrintable(component.errorString()));
}

void TestRegisterTypes::creatableTypes_data()
{
    QTest::addColumn<QByteArray>("qml");
    QTest::addColumn<QString>("className");

    QTest::newRow("TooltipArea") << QByteArray("import vantel.gui 1.0\nTooltipArea {}")
                                 << "Gui::Qml::TooltipArea";
    QTest::newRow("LinearFunc") << QByteArray("import vantel.gui 1.1\nLinearFunc { a: 1; b: 3 }")
                                << "Gui::Qml::LinearFunc";
    QTest::newRow("SlowGrowthHyperbole")
        << QByteArray("import vantel.gui 1.0\nSlowGrowthHyperbole {}")
        << "Gui::Qml::SlowGrowthHyperbole";
    QTest::newRow("Dialog") << QByteArray("import vantel.mvvm 1.0\nDialog {}")
                            << "Mvvm::Qml::Dialog";
}

void TestRegisterTypes::creatableTypes()
{
    QFETCH(QByteArray, qml);
    QFETCH(QString, className);
    QQmlComponent component(&mEngine);
    component.setData(qml, QUrl());

    std::unique_ptr<QObject> object(component.create());

    QVERIFY2(object, qPrintable(component.errorString()));
    // inherits() takes the namespaced class name, as recorded in the meta-object.
    QVERIFY(object->inherits(className.toLatin1()));
}

void TestRegisterTypes::singletons()
{
    // The Translator is created before the QML reads it. The test expects the QML singleton to be
    // this same instance.
    Gui::Translator *translator = Gui::Translator::create("app", QString());
    QQmlComponent component(&mEngine);
    component.setData("import QtQml 2.15\nimport vantel.gui 1.0\n"
                      "QtObject {\n"
                      "  property var cursor: GlobalCursorShape\n"
                      "  property var translator: Translator\n"
                      "}",
                      QUrl());

    std::unique_ptr<QObject> object(component.create());

    QVERIFY2(object, qPrintable(component.errorString()));
    QVERIFY(qobject_cast<Gui::Qml::GlobalCursorShape *>(
        object->property("cursor").value<QObject *>()));
    QCOMPARE(object->property("translator").value<QObject *>(), translator);
    // CppOwnership means the engine will not delete the translator when the QML object goes away.
    QCOMPARE(QQmlEngine::objectOwnership(translator), QQmlEngine::CppOwnership);
}

void TestRegisterTypes::metaTypeNames_data()
{
    QTest::addColumn<QByteArray>("name");

    // Each name becomes its own row, so a failure names the type that is missing.
    for (const char *name :
         {"Gui::About", "AdvancedFilters *", "BasicFilters *", "Gui::Filter *",
          "Gui::FilterDescription", "Gui::ListModelWithIndex *", "Gui::RangeSliderModel",
          "Gui::SliderModel *", "Gui::Sorter *", "Gui::SortFilterModel *", "Gui::Translator *",
          "Gui::ComboBoxItemData", "QQuickImageProvider*"})
        QTest::newRow(name) << QByteArray(name);
}

void TestRegisterTypes::metaTypeNames()
{
    QFETCH(QByteArray, name);

    // QMetaType::type gives UnknownType for any name that was never registered.
    QVERIFY(QMetaType::type(name) != QMetaType::UnknownType);
}

void TestRegisterTypes::comboBoxEntryReadsAsItsText()
{
    Gui::ComboBoxItemData entry;
    entry.text = "MP3";
    entry.value = 0;

    // Read as a string, the entry gives its text.
    QCOMPARE(QVariant::fromValue(entry).toString(), QString("MP3"));
    // A default-built entry is enabled.
    QVERIFY(Gui::ComboBoxItemData().enabled);
}

QTEST_MAIN(TestRegisterTypes)
#include "tst_registertypes.moc"
