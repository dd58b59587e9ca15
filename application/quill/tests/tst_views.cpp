#include "notificationtesthelper.h"

#include "application/quill/familyqml.h"

#include <QApplication>
#include <QCoreApplication>
#include <QQmlComponent>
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
        Quill::Qml::initFamilyQml();
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        // One centre per test file: every file gets a fresh engine and a fresh centre.
        mHelper = std::make_unique<NotificationTestHelper>();
        for (const QString &path : Gui::Qml::importPaths())
            engine->addImportPath(path);
        engine->rootContext()->setContextProperty(QStringLiteral("helper"), mHelper.get());

        // The house theme, as the application publishes it for every control.
        QQmlComponent theme(engine);
        theme.setData("import vantel.gui.orvik 1.0\nTheme {}", QUrl());
        mTheme.reset(theme.create());
        if (!mTheme)
            qFatal("Theme: %s", qPrintable(theme.errorString()));
        engine->rootContext()->setContextProperty(QStringLiteral("themeContext"), mTheme.get());
    }

    void cleanupTestCase()
    {
        mTheme.reset();
        mHelper.reset();
    }

private:
    std::unique_ptr<NotificationTestHelper> mHelper;
    std::unique_ptr<QObject> mTheme;
};

// The family's system button draws with the desktop style, which needs a widget application
// (the product runs one); the test runner makes a plain GUI application unless one exists.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "views", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "tst_views.moc"
