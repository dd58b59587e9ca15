// Runs the QML tests in qml/ against the module as the application registers it: through
// the library's own call, with the compiled-in import path.
#include "base/qmlmodule.h"

#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable() { Base::Qml::registerModule(); }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QString::fromLatin1(Base::Qml::ImportPath));
        engine->rootContext()->setContextProperty(QStringLiteral("applicationRatio"),
                                                  qGuiApp->devicePixelRatio());
    }
};

QUICK_TEST_MAIN_WITH_SETUP(basemodule, Setup)

#include "tst_basemodule.moc"
