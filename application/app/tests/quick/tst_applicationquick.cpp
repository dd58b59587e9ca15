// QML test cases of the application's own QML module, on real view models.
#include "application/app/qmlsetup.h"
#include "application/settings.h"
#include "gui/translator.h"

#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSettings>
#include <QtQuickTest>

#include <memory>

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("QuillsoftTest"));
        QCoreApplication::setApplicationName(QStringLiteral("ApplicationQuick"));
        QSettings().clear();
        // The application's QML set-up, with the catalogue built into the program, loaded for
        // English as the application does.
        QuillSonvex::initProductQml();
        Gui::Translator::create(QStringLiteral("quillSonvex"), QStringLiteral("en"));
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        mSettings = std::make_unique<ViewModel::Settings>(nullptr);
        engine->rootContext()->setContextProperty(QStringLiteral("settingsViewModel"),
                                                  mSettings.get());
    }

    void cleanupTestCase()
    {
        mSettings.reset();
        QSettings().clear();
    }

private:
    std::unique_ptr<ViewModel::Settings> mSettings;
};

QUICK_TEST_MAIN_WITH_SETUP(application, Setup)

#include "tst_applicationquick.moc"
