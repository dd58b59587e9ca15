#include "assets/assets.h"
#include "gui/listmodelwithindex.h"
#include "gui/orvikresources.h"
#include "gui/qmlsetup.h"

#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>

// Each test file gets a fresh engine; a choice list for the pickers that bind one.
class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("QuillsoftTest"));
        QCoreApplication::setApplicationName(QStringLiteral("Controls"));
        // The generic set-up with the kit's controls, and the images they name.
        Gui::Qml::initQml();
        Orvik::initResources();
        QuillSonvex::initAssetResources();
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        mChoices = std::make_unique<Gui::ListModelWithIndex>(
            QVariantList{QStringLiteral("MP3"), QStringLiteral("M4A"), QStringLiteral("OGG")});
        mChoices->setIndex(0);
        for (const QString &path : Gui::Qml::importPaths())
            engine->addImportPath(path);
        engine->addImportPath(QString::fromLatin1(Orvik::ImportPath));
        engine->rootContext()->setContextProperty(QStringLiteral("choices"), mChoices.get());
    }

    void cleanupTestCase() { mChoices.reset(); }

private:
    std::unique_ptr<Gui::ListModelWithIndex> mChoices;
};

QUICK_TEST_MAIN_WITH_SETUP(controls, Setup)

#include "tst_controls.moc"
