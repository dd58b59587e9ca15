/*
 * Tests that an engine restricted with loadOnlyFromResources refuses QML and JavaScript sources
 * outside the compiled-in resources, while the library's own QML module still loads. initTestCase
 * registers the module and plants a QML type and a script in a temporary folder. Each data row
 * reaches one planted file, either by loading it directly or by importing its folder or script
 * from an inline document, with the engine either open or restricted.
 */
#include "base/qmlmodule.h"

#include "tests/boost_log_capture.h"

#include <QtTest>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>

class TestResourceOnlyEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sourcesOutsideTheResourcesAreRefused_data();
    void sourcesOutsideTheResourcesAreRefused();
    void moduleLoadsFromTheResources();

private:
    // Holds the planted files for the whole test case and is removed together with the test
    // object.
    QTemporaryDir mFolder;
};

void TestResourceOnlyEngine::initTestCase()
{
    Base::Qml::registerModule();
    QVERIFY(mFolder.isValid());
    const auto write = [&](const char *name, const QByteArray &text) {
        QFile file(mFolder.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write("Planted.qml", "import QtQuick 2.15\nItem { property int planted: 7 }\n");
    write("planted.js", ".pragma library\nfunction planted() { return 7; }\n");
}

void TestResourceOnlyEngine::sourcesOutsideTheResourcesAreRefused_data()
{
    QTest::addColumn<bool>("restricted");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("fromFile"); // load Planted.qml itself instead of `text`

    // Encoded as a file URL so the import string names the folder exactly, even if its path holds
    // spaces.
    const QByteArray folder = QUrl::fromLocalFile(mFolder.path()).toEncoded();
    const QByteArray type = "import QtQuick 2.15\nimport \"" + folder
                            + "\"\nItem { property int planted: p.planted; Planted { id: p } }\n";
    const QByteArray script = "import QtQuick 2.15\nimport \"" + folder
                              + "/planted.js\" as P\nItem { property int planted: P.planted() }\n";
    for (bool restricted : {false, true}) {
        const char *mode = restricted ? "restricted" : "open";
        QTest::addRow("%s: QML file", mode) << restricted << QByteArray() << true;
        QTest::addRow("%s: type from a folder", mode) << restricted << type << false;
        QTest::addRow("%s: script file", mode) << restricted << script << false;
    }
}

void TestResourceOnlyEngine::sourcesOutsideTheResourcesAreRefused()
{
    QFETCH(bool, restricted);
    QFETCH(QByteArray, text);
    QFETCH(bool, fromFile);

    QQmlEngine engine;
    if (restricted)
        Base::Qml::loadOnlyFromResources(engine);
    QQmlComponent component(&engine);
    // Collects the library's log output during this row, so the check below can look for the
    // refusal warning.
    vantel::testing_support::captured_log log;
    // The inline document gets a qrc URL, so it counts as a compiled-in source itself; only the
    // planted file it imports can be refused.
    if (fromFile)
        component.loadUrl(QUrl::fromLocalFile(mFolder.filePath(QStringLiteral("Planted.qml"))));
    else
        component.setData(text, QUrl(QStringLiteral("qrc:/inline.qml")));
    std::unique_ptr<QObject> object(component.create());

    // Unrestricted, the planted files work: the refusal is the engine's doing.
    QCOMPARE(bool(object), !restricted);
    QCOMPARE(
        QString::fromStdString(log.text())
            .contains(QLatin1String("warning: QML source refused, only compiled-in sources load")),
        restricted);
    // Only unrestricted rows create an object, and its planted value of 7 shows that the outside
    // file was really used.
    if (object)
        QCOMPARE(object->property("planted").toInt(), 7);
}

void TestResourceOnlyEngine::moduleLoadsFromTheResources()
{
    QQmlEngine engine;
    Base::Qml::loadOnlyFromResources(engine);
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.15\n"
                      "import vantel.base 1.0 as Base\n"
                      "Item {\n"
                      "  property string text: Base.String.formatString('%1 of %2', [3, 7])\n"
                      "  property bool linux: Base.Platform.isLinux()\n"
                      "  Base.SignalReturnValue { id: value }\n"
                      "}\n",
                      QUrl(QStringLiteral("qrc:/inline.qml")));
    std::unique_ptr<QObject> object(component.create());
    // On failure, the component's error text names the import or type that did not load.
    QVERIFY2(object, qPrintable(component.errorString()));
    // formatString fills %1 and %2 from the list, in order.
    QCOMPARE(object->property("text").toString(), QStringLiteral("3 of 7"));
    // Expects isLinux to be true, so this case assumes a Linux host.
    QVERIFY(object->property("linux").toBool());
}

QTEST_MAIN(TestResourceOnlyEngine)
#include "tst_resourceonlyengine.moc"
