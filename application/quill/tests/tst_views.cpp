#include "notificationtesthelper.h"

#include "application/assets/assets.h"
#include "application/quill/quillviews.h"
#include "base/registertypes.h"
#include "gui/qmlresources.h"
#include "gui/registertypes.h"
#include "gui/notification/registertypes.h"

#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("QuillsoftTest"));
        QCoreApplication::setApplicationName(QStringLiteral("NotificationViews"));
        Base::registerTypes();
        Gui::registerTypes();
        Gui::initQmlResources();
        Notification::registerTypes();
        QuillSonvex::initQuillViewResources();
        QuillSonvex::registerQuillTypes();
        QuillSonvex::initAssetResources();
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        // One centre per test file: every file gets a fresh engine and a fresh centre.
        mHelper = std::make_unique<NotificationTestHelper>();
        engine->addImportPath(QStringLiteral("qrc:/notification/View"));
        engine->addImportPath(QStringLiteral("qrc:/quillbase/Qml"));
        engine->addImportPath(QStringLiteral("qrc:/gui/qml"));
        engine->addImportPath(QStringLiteral("qrc:/Orvik/Qml"));
        engine->rootContext()->setContextProperty(QStringLiteral("helper"), mHelper.get());
    }

    void cleanupTestCase() { mHelper.reset(); }

private:
    std::unique_ptr<NotificationTestHelper> mHelper;
};

QUICK_TEST_MAIN_WITH_SETUP(views, Setup)

#include "tst_views.moc"
