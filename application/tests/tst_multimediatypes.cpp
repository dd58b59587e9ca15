/*
 * Checks that the types registered by Multimedia::registerTypes (once, in initTestCase) behave as
 * expected in QML. Each data row names a type and the error it should give, and module() builds a
 * one-line document that imports the module and creates that type.
 */
#include "application/multimediatypes.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

class TestMultimediaTypes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Multimedia::registerTypes(); }

    void module_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("error"); // "" when the type is created
        QTest::newRow("video surface") << "VideoSurface" << "";
        QTest::newRow("player") << "Player" << "Can't create Player!";
    }

    void module()
    {
        QFETCH(QString, type);
        QFETCH(QString, error);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(QStringLiteral("import vantel.multimedia 1.0\n%1 {}\n").arg(type).toUtf8(),
                          QUrl());
        // Declared after engine and component, so the created object is deleted before them.
        std::unique_ptr<QObject> object(component.create());
        if (error.isEmpty()) {
            QVERIFY2(object, qPrintable(component.errorString()));
        } else {
            QVERIFY(!object);
            // A row only needs its error text to appear somewhere in the component's message.
            QVERIFY2(component.errorString().contains(error), qPrintable(component.errorString()));
        }
    }
};

QTEST_MAIN(TestMultimediaTypes)
#include "tst_multimediatypes.moc"
