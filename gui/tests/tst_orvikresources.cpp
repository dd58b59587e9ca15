/*
 * Tests that the Orvik kit's QML resources are registered and removed as a bundle separate from
 * the generic gui resources. It also tests that the kit's focus ring can be reached through its
 * controls and its theme, but not as a type of its own. The first test checks files in Qt's
 * resource system after each init and cleanup call. The second test compiles QML snippets in an
 * engine that has both the generic and the kit import paths, then measures the ring against its
 * item.
 */
#include "gui/orvikresources.h"

#include "gui/qmlresources.h"
#include "gui/qmlsetup.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtTest>

#include <memory>

class TestOrvikResources : public QObject
{
    Q_OBJECT

private slots:
    void kitComesAndGoesWithItsBundle();
    void kitKeepsItsRingInside_data();
    void kitKeepsItsRingInside();
};

namespace {

// Three files sampled from the kit's bundle. All three have to agree on whether they are present.
const QStringList kitFiles{QStringLiteral(":/Orvik/Qml/vantel/gui/orvik/qmldir"),
                           QStringLiteral(":/Orvik/Qml/vantel/gui/orvik/PrimaryButton.qml"),
                           QStringLiteral(":/Orvik/Qml/vantel/gui/orvik/singletones/qmldir")};
const QString guiQmldir = QStringLiteral(":/gui/qml/vantel/gui/qmldir");

// Every file of the kit's bundle there, or none.
bool kitThere(bool there)
{
    // With a mix of present and missing files, both kitThere(true) and kitThere(false) fail.
    for (const QString &file : kitFiles) {
        if (QFile::exists(file) != there)
            return false;
    }
    return true;
}

} // namespace

// The kit is a bundle apart from the generic controls: there only from its registration to
// its removal, while the generic controls stay throughout.
void TestOrvikResources::kitComesAndGoesWithItsBundle()
{
    QVERIFY(QFile::exists(guiQmldir));
    QVERIFY(kitThere(false));
    // The generic set-up brings no kit.
    Gui::Qml::initQml();
    QVERIFY(kitThere(false));

    Orvik::initResources();
    // One cleanup after two registrations already removes the kit, so the registration calls do
    // not add up.
    Orvik::initResources();
    QVERIFY(kitThere(true));
    Orvik::cleanupResources();
    QVERIFY(kitThere(false));
    QVERIFY(QFile::exists(guiQmldir));

    Orvik::initResources();
    QVERIFY(kitThere(true));
    // Removing the generic resources leaves the kit in place. They are registered again afterwards
    // so that the next test still finds guiQmldir.
    Gui::cleanupQmlResources();
    QVERIFY(!QFile::exists(guiQmldir));
    QVERIFY(kitThere(true));
    Gui::initQmlResources();
    QVERIFY(QFile::exists(guiQmldir));
}

void TestOrvikResources::kitKeepsItsRingInside_data()
{
    QTest::addColumn<QByteArray>("qml");
    QTest::addColumn<QString>("error");

    QTest::newRow("a kit button draws it")
        << QByteArray("import vantel.gui.orvik 1.0\nPrimaryButton { text: \"Go\" }") << QString();
    QTest::newRow("the theme lends it")
        << QByteArray("import QtQuick 2.15\nimport vantel.gui.orvik 1.0 as Kit\n"
                      "Item {\n"
                      "    width: 80; height: 20\n"
                      "    property QtObject theme: Kit.Theme {}\n"
                      "    Loader { anchors.fill: parent; sourceComponent: theme.focusRing }\n"
                      "}")
        << QString();
    QTest::newRow("no view names it")
        << QByteArray("import vantel.gui.orvik 1.0\nFocusRing {}")
        << QStringLiteral("FocusRing is not a type");
}

// The ring is a part of the kit's controls, not one of them.
void TestOrvikResources::kitKeepsItsRingInside()
{
    QFETCH(QByteArray, qml);
    QFETCH(QString, error);
    Gui::Qml::initQml();
    Orvik::initResources();
    QQmlEngine engine;
    for (const QString &path : Gui::Qml::importPaths())
        engine.addImportPath(path);
    // The kit's own import path is added separately from the generic ones.
    engine.addImportPath(QString::fromLatin1(Orvik::ImportPath));
    QQmlComponent component(&engine);

    component.setData(qml, QUrl());
    // The object is owned here and deleted when the test function ends. It is null when the QML
    // fails to compile or create.
    std::unique_ptr<QObject> object(component.create());

    // Rows with an error text expect creation to fail and the engine's message to contain that
    // text.
    if (!error.isEmpty()) {
        QVERIFY(!object);
        QVERIFY2(component.errorString().contains(error), qPrintable(component.errorString()));
        return;
    }
    QVERIFY2(object, qPrintable(component.errorString()));
    // The ring is found by object name, so it can sit anywhere under whatever the kit control or
    // the theme's Loader built.
    auto *ring = object->findChild<QQuickItem *>(QStringLiteral("focusRing"));
    QVERIFY(ring);
    // Round the item, 3 px outside it.
    auto *item = qobject_cast<QQuickItem *>(object.get());
    const QRectF around = ring->mapRectToItem(item, QRectF(0, 0, ring->width(), ring->height()));
    // For the 80×20 theme item, the ring's rectangle in item coordinates is (-3, -3, 86, 26).
    QCOMPARE(around, QRectF(-3, -3, item->width() + 6, item->height() + 6));
}

QTEST_MAIN(TestOrvikResources)
#include "tst_orvikresources.moc"
